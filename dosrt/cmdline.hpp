// The command line of the old utilities: they took no arguments, and a batch
// file may still pass them some, which they ignored. The only arguments read
// now are the requests for help and for the version; a run with any other
// arguments, or none, is the run it always was.
#pragma once

#include <span>
#include <string_view>

namespace dosrt {

enum class Request { Run, Help, Version };

// The first of --help, -h, /? (help) or --version among the arguments; Run
// when there is none of them.
Request requested(std::span<const std::string_view> args);

// Prints UTF-8 text for the user on standard output: on a Windows console as
// UTF-16 with CR LF line ends, so that it reads right whatever the console's
// code page; everywhere else (a terminal, a pipe, a file) as the UTF-8 bytes
// with LF line ends, as today's terminals and editors expect.
void print_for_user(std::string_view utf8);

// Answers a request for help (`help`) or for the version ("PROGRAM VERSION")
// and says whether it did: the program then ends without touching a file.
bool answered_request(std::span<const std::string_view> args, std::string_view program, std::string_view version,
                      std::string_view help);

}  // namespace dosrt
