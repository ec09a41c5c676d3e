/*
 * Numbers become text through the runtime's formatters and gather in one line, which put() sends
 * to the stream before emptying the builder. A failed open, write or close ends the run with
 * status 1.
 */
#include "linebuilder.hpp"

#include "dosrt/format.hpp"

namespace talvogen {

LineBuilder& LineBuilder::integer(long value, int width) { return text(dosrt::format_int(value, width)); }

LineBuilder& LineBuilder::zero_filled(long value, int width) {
  std::string digits = dosrt::format_int(value < 0 ? -value : value, 0);
  const std::size_t sign = value < 0 ? 1 : 0;
  if (value < 0) line_ += '-';
  // Compared as a sum because the sizes are unsigned: a number wider than its column goes out
  // whole. For -42 in 5 columns, 5 - 2 - 1 = 2 zeros give "-0042".
  if (digits.size() + sign < static_cast<std::size_t>(width))
    line_.append(static_cast<std::size_t>(width) - digits.size() - sign, '0');
  return text(digits);
}

LineBuilder& LineBuilder::fixed(double value, int width, int precision) {
  return text(dosrt::format_fixed(value, width, precision));
}

LineBuilder& LineBuilder::pad_to(std::size_t column) {
  if (line_.size() < column) line_.append(column - line_.size(), ' ');
  return *this;
}

Output::Output(dosrt::Runtime& rt, std::string_view name)
    : rt_(rt), name_(name), stream_(rt.open(name, dosrt::Mode::Write)) {
  if (stream_ == nullptr) {
    rt_.print_err("talvo-gen: cannot create " + name_ + "\n");
    rt_.exit(1);
  }
}

Output::~Output() {
  if (stream_ != nullptr) rt_.close(stream_);
}

void Output::fail() {
  rt_.print_err("talvo-gen: cannot write " + name_ + "\n");
  rt_.exit(1);
}

void Output::write(std::string_view text) {
  if (!stream_->write(text)) fail();
}

void Output::put(LineBuilder& line) {
  write(line.view());
  write("\n");
  line.clear();
}

void Output::close() {
  dosrt::Stream* s = stream_;
  // Cleared before closing, so the destructor cannot close the same stream again if fail()
  // unwinds.
  stream_ = nullptr;
  if (!rt_.close(s)) fail();
}

}  // namespace talvogen
