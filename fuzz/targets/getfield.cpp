// ressplit's getfield on arbitrary lines and field numbers: it never reads past
// the line (the line is libFuzzer's own exactly sized copy, so AddressSanitizer
// sees any such read), its value always lies inside the line, and it is the
// value the field rules give.
//
// Input: byte 0 chooses the field number (1 to 40, or one far beyond any line);
// the rest is the line.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "fields.hpp"
#include "lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int n = data[0] == 0xFF ? 32767 : 1 + data[0] % 40;
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view got = ressplit::getfield(line, n);
  const std::string where = " for field " + std::to_string(n) + " of " + fuzzkit::printable(line);
  if (!got.empty())
    fuzzkit::require(got.data() >= line.data() && got.data() + got.size() <= line.data() + line.size(),
                     [&] { return std::string("the value lies outside the line" + where); });
  const std::string_view want = fuzzkit::field_of(line, n);
  fuzzkit::require(got == want, [&] {
    return std::string("value " + fuzzkit::printable(got) + ", the field rules give " + fuzzkit::printable(want) +
                       where);
  });
  return 0;
}
