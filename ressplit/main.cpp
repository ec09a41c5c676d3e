// ressplit works in the current directory. It reads no arguments but the
// requests for help and for the version; any other argument is ignored, as
// the old program ignored it.
#include <span>
#include <string_view>
#include <vector>

#include "dosrt/cmdline.hpp"
#include "ressplit.hpp"

namespace {

constexpr std::string_view kHelp =
    "ressplit — разбор отчёта расчёта газовой сети по рабочим файлам.\n"
    "\n"
    "Запускается без аргументов в рабочем каталоге, где лежат razbor.txt\n"
    "(отчёт), TALVO.WK1 (его заголовок) и trub.wrk (трубы). Раскладывает\n"
    "блоки отчёта по файлам: общие сведения и итоговая строка — talvo.wrk,\n"
    "потребители — potr.wrk, участки — uch.wrk, источники — istk.wrk;\n"
    "копирует trub.wrk в trub1.wrk, заменяя звёздочки пробелами.\n"
    "\n"
    "Код завершения: 6 — готово; 1 — файл не открывается; 100 — строка не\n"
    "читается или не записывается. Причина выводится на экран.\n"
    "\n"
    "  --help, -h, /?   эта справка (файлы не трогаются)\n"
    "  --version        версия программы\n"
    "\n"
    "Подробнее: man ressplit.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (dosrt::answered_request(args, "ressplit", TALVO_VERSION, kHelp)) return ressplit::kExitHelp;
  dosrt::Runtime rt({.dir = ".", .err = dosrt::stderr_sink()});
  return ressplit::run(rt);
}
