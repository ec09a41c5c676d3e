// A build without GDAL (the Windows one): workbooks are named as such and
// refused, saying what the build lacks and what to do instead.
#include "netdesk/core/database.hpp"
#include "netdesk/core/sheets.hpp"

namespace netdesk::sheets {

std::vector<SheetRows> read(const std::filesystem::path& file) {
  throw Refusal("Книга " + file.string() + " не прочитана: эта сборка netdesk сделана без библиотеки GDAL, "
                "которая читает файлы .xlsx и .ods; сохраните листы книги как CSV в одну папку и загрузите папку");
}

}  // namespace netdesk::sheets
