// schemgeo: prepares the drawing geometry of the network schematic in the work
// files TALVO.WK1 and TALVO.WK2 of the run's directory.
#pragma once

#include <string_view>

#include "dosrt/runtime.hpp"

namespace schemgeo {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 100;  // after err's message, or none for a code beyond 0..4

// err's failure codes, each with its numbered message.
inline constexpr int kErrSyntax = 0;  // "Синтаксическая ошибка в команде:", never raised
inline constexpr int kErrGeneral = 1;  // "Ошибка ", with what went wrong
inline constexpr int kErrOpen = 2;     // "Не открывается файл ", with the file's name
inline constexpr int kErrRead = 3;     // "Не читается файл "
inline constexpr int kErrSeek = 4;     // "Ошибка при позизионировании "

// One whole run; returns the exit code (0, or 100 after a message).
int run(dosrt::Runtime& rt);

// Prints " msg add" and a line end on standard output.
int prt(dosrt::Runtime& rt, std::string_view msg, std::string_view add);

// Prints the message of failure code n (0..4) with t, then ends the run with
// exit code 100 after flushing and closing every open stream.
[[noreturn]] void err(dosrt::Runtime& rt, int n, std::string_view t);

}  // namespace schemgeo
