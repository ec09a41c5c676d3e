// schemview [-C DIR] [-o FILE] | --check | --help
#include <string>
#include <string_view>
#include <vector>

#include "schemview.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

// The arguments as UTF-8, whatever the console's code page: a work directory
// with a Cyrillic name must reach the program as it is.
std::vector<std::string> utf8_arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  const std::vector<std::string> owned = utf8_arguments();
  const std::vector<std::string_view> args(owned.begin(), owned.end());
#else
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  return schemview::run(args, dosrt::stdout_sink(), dosrt::stderr_sink());
}
