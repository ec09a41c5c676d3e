/*
 * Drops the program's name and returns the remaining arguments, converted from UTF-16 on Windows
 * and copied as they stand elsewhere.
 */
#include "arguments.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace dosrt {

#ifdef _WIN32
std::vector<std::string> utf8_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes n count the closing NUL: "abc" gives n = 4 and three characters, an
    // empty argument n = 1 and an empty string.
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  LocalFree(wide);
  return args;
}
#else
std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
#endif

}  // namespace dosrt
