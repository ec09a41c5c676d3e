// schemgeo works in the current directory. It reads no arguments but the
// requests for help and for the version; any other argument is ignored, as
// the old program ignored it.
#include <span>
#include <string_view>
#include <vector>

#include "dosrt/cmdline.hpp"
#include "schemgeo.hpp"

namespace {

constexpr std::string_view kHelp =
    "schemgeo — подготовка геометрии для чертежа схемы газовой сети.\n"
    "\n"
    "Запускается без аргументов в рабочем каталоге, где лежат TALVO.WK1 (узлы)\n"
    "и TALVO.WK2 (участки). Записывает в них на месте, в постоянные позиции:\n"
    "границы чертежа и длины участков в заголовок TALVO.WK1, давление и\n"
    "свободную четверть в строку каждого узла, координаты концов и условный\n"
    "диаметр в строку каждого участка. Остальные байты файлов не меняются.\n"
    "\n"
    "Код завершения: 0 — готово; 100 — ошибка, её причина выведена на экран.\n"
    "\n"
    "  --help, -h, /?   эта справка (файлы не трогаются)\n"
    "  --version        версия программы\n"
    "\n"
    "Подробнее: man schemgeo.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (dosrt::answered_request(args, "schemgeo", TALVO_VERSION, kHelp)) return schemgeo::kExitDone;
  dosrt::Runtime rt({.dir = ".", .out = dosrt::stdout_sink(), .err = dosrt::stderr_sink()});
  return schemgeo::run(rt);
}
