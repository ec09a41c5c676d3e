// A program's arguments as UTF-8 text on every host. On Windows the C
// runtime would hand them over in the ANSI code page, where a Cyrillic folder
// name may not survive; they are read from the wide command line instead.
#pragma once

#include <string>
#include <vector>

namespace dosrt {

// The arguments after the program's name.
std::vector<std::string> utf8_arguments(int argc, char** argv);

}  // namespace dosrt
