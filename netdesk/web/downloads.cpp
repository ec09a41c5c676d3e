#include "netdesk/web/downloads.hpp"

#include "netdesk/core/files.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/web/scratch.hpp"

namespace netdesk::web {

void send_workbook(Exchange& ex, const std::string& name, const std::vector<workbook::Sheet>& sheets) {
  // minizip writes only to a named file: one in a folder of this
  // request alone, removed when the reply is built.
  Scratch scratch(ex.app.work_dir, "export");
  const std::filesystem::path file = scratch.path() / "book.xlsx";
  workbook::write(file, sheets);
  ex.res.status = 200;
  ex.res.set_header("Content-Disposition", "attachment; filename=\"" + url_part(name) + "\"");
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(files::read(file), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

}  // namespace netdesk::web
