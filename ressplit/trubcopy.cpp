#include "trubcopy.hpp"

#include <array>
#include <span>
#include <string_view>

#include "dosrt/cp866.hpp"
#include "lines.hpp"

namespace ressplit {

namespace {

using namespace dosrt::literals;

constexpr std::string_view kTrub = "trub.wrk";
constexpr std::string_view kTrub1 = "trub1.wrk";
constexpr std::size_t kChunk = 64 * 1024;  // the copy goes in pieces of this size

// Copies every byte, asterisks blanked; returns the last byte that was not an
// asterisk, or kEof when there was none. A read error ends the run: the copy
// would look complete with the rest of the pipe list missing.
int copy_bytes(dosrt::Runtime& rt, dosrt::Stream& in, dosrt::Stream& out) {
  int last = dosrt::kEof;
  std::array<char, kChunk> chunk;
  while (const std::size_t n = in.read(chunk.data(), chunk.size())) {
    std::size_t k = n;
    while (k > 0 && chunk[k - 1] == '*') --k;
    if (k > 0) last = static_cast<unsigned char>(chunk[k - 1]);
    // Without a branch per byte, which the compiler turns into a few vector
    // instructions per sixteen bytes.
    for (char& c : std::span(chunk.data(), n)) c = c == '*' ? ' ' : c;
    if (!out.write(std::string_view(chunk.data(), n))) write_failed(rt, kTrub1);
  }
  if (in.read_error()) {
    rt.print_err("Не могу прочитать файл trub.wrk\n"_cp866);
    rt.exit(kExitIoFailure);
  }
  return last;
}

// The final line end of the copy becomes two blanks. The written bytes are
// handed to the file first, so that the end meant is the end on disk, where
// each LF is already a CR LF.
void blank_final_line_end(dosrt::Runtime& rt, dosrt::Stream& out) {
  if (!out.flush()) write_failed(rt, kTrub1);
  if (!out.seek(-2, dosrt::Whence::End)) return;
  if (!out.write("  ")) write_failed(rt, kTrub1);
}

}  // namespace

bool trubcopy(dosrt::Runtime& rt) {
  dosrt::Stream* in = rt.open(kTrub, dosrt::Mode::Read);
  dosrt::Stream* out = rt.open(kTrub1, dosrt::Mode::Write);
  if (in == nullptr) {
    rt.print_err("Не могу открыть файл trub.wrk\n"_cp866);
    return false;
  }
  if (out == nullptr) {
    rt.print_err("Не могу открыть файл trub1.wrk\n"_cp866);
    return false;
  }
  if (copy_bytes(rt, *in, *out) == '\n') blank_final_line_end(rt, *out);
  rt.close(in);  // nothing written to it, nothing to lose
  if (!rt.close(out)) write_failed(rt, kTrub1);
  return true;
}

}  // namespace ressplit
