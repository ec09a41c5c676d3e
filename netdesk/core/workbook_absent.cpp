// A build without libxlsxwriter (the Windows one: Debian has none for
// mingw-w64): a workbook is refused, saying what the build lacks and what
// to do instead.
#include "netdesk/core/database.hpp"
#include "netdesk/core/workbook.hpp"

namespace netdesk::workbook {

void write(const std::filesystem::path& file, const std::vector<Sheet>&) {
  throw Refusal("Книга " + file.string() + " не записана: эта сборка netdesk сделана без библиотеки libxlsxwriter, "
                "которая пишет файлы .xlsx; выгрузите данные в CSV для Excel (netdesk export --csv-excel)");
}

}  // namespace netdesk::workbook
