// Report lines and their fields, and the line writes of the work files.
//
// A report line is what one read with the limit 140 yields: the characters up
// to and including the first LF, at most 139 of them, so a longer line comes in
// pieces. Its LF stays in it and ends its last field. A NUL byte ends the text
// of a line for everything done with it; the read still takes the line up to
// its LF or its 139th character.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "dosrt/runtime.hpp"
#include "dosrt/stream.hpp"
#include "ressplit.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/report.hpp"

namespace ressplit {

using workfiles::Fields;
using workfiles::getfield;

inline constexpr std::size_t kLineLimit = workfiles::kReportLimit;
inline constexpr std::size_t kLineMax = workfiles::kReportMax;  // characters a line can hold

// The buffer one line is read into: at most 139 characters and the NUL.
using LineBuffer = std::array<char, kLineLimit>;

// The next line of the stream, cut at its first NUL; nullopt at the end of the
// file or on a read error.
std::optional<std::string_view> read_line(dosrt::Stream& in, LineBuffer& buf);

// The next line of the stream less its last character, whatever that is: the
// LF of a line that fitted, the 139th character of a longer one, the last
// character of a final line without LF. A line whose text is empty (a NUL in
// its first column) stays empty. At the end of the file, or on a read error,
// prints "Конец файла" and ends the run with status 100.
std::string_view readstr(dosrt::Runtime& rt, LineBuffer& buf, dosrt::Stream& in);

// Writes one line to a work file: the text and a line end. When the stream does
// not take either, reports it with the file's name and ends the run with 100.
void writestr(dosrt::Runtime& rt, std::string_view text, dosrt::Stream& out, std::string_view name);

// The message of a line that did not reach the work file `name`.
void report_write_failure(dosrt::Runtime& rt, std::string_view name);
// That message, and the run ends with 100.
[[noreturn]] void write_failed(dosrt::Runtime& rt, std::string_view name);

}  // namespace ressplit
