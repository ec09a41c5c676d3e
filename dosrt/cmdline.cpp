/*
 * Tells a run that only asks for help or the version from an ordinary one, and prints the answer.
 * answered_request() classifies the arguments through requested() and sends the text to
 * print_for_user(), which picks its output path by whether standard output is a console.
 */
#include "cmdline.hpp"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace dosrt {

Request requested(std::span<const std::string_view> args) {
  // The earliest match decides, so "--version --help" gives Version.
  for (const std::string_view a : args) {
    if (a == "--help" || a == "-h" || a == "/?") return Request::Help;
    if (a == "--version") return Request::Version;
  }
  return Request::Run;
}

void print_for_user(std::string_view utf8) {
#ifdef _WIN32
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode() fails on a pipe or a file, which then get the plain bytes below.
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
    std::string text;
    for (const char c : utf8) {
      if (c == '\n') text += '\r';
      text += c;
    }
    // This first call only measures; with an explicit length no NUL is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // In text mode the C runtime would write each LF as CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

bool answered_request(std::span<const std::string_view> args, std::string_view program, std::string_view version,
                      std::string_view help) {
  switch (requested(args)) {
    case Request::Help:
      print_for_user(help);
      return true;
    case Request::Version:
      print_for_user(std::string(program) + " " + std::string(version) + "\n");
      return true;
    case Request::Run:
      break;
  }
  return false;
}

}  // namespace dosrt
