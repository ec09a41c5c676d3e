// A build without zlib and minizip (the Windows one: Debian has neither
// for mingw-w64): a workbook is refused, saying what the build lacks and
// what to do instead.
#include "netdesk/core/database.hpp"
#include "netdesk/core/workbook.hpp"

namespace netdesk::workbook {

void write(const std::filesystem::path& file, const std::vector<Sheet>&) {
  throw Refusal("Книга " + file.string() + " не записана: эта сборка netdesk сделана без библиотек zlib и minizip, "
                "которыми пишутся файлы .xlsx; выгрузите данные в CSV для Excel (netdesk export --csv-excel)");
}

}  // namespace netdesk::workbook
