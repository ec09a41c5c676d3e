// Building the lines of the generated work files and writing them out through
// the runtime's text stream, which puts every line end out as CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dosrt/runtime.hpp"

namespace talvogen {

// One line of text being built; numbers are written with the runtime's own
// printf-style conversions, so no host locale reaches the files.
class LineBuilder {
 public:
  LineBuilder& text(std::string_view t) {
    line_ += t;
    return *this;
  }
  // "%*d": right-aligned in `width` columns; 0 for as many as it needs.
  LineBuilder& integer(long value, int width = 0);
  // "%0*d": right-aligned in `width` columns, zeros between the sign and the
  // digits, so that the number fills its column.
  LineBuilder& zero_filled(long value, int width);
  // "%*.*f".
  LineBuilder& fixed(double value, int width, int precision);
  // Blanks up to `column` (the line then holds that many characters).
  LineBuilder& pad_to(std::size_t column);

  // Report fields: a comma, then the value.
  LineBuilder& field(std::string_view value) { return text(",").text(value); }
  LineBuilder& field_int(long value) { return text(",").integer(value); }
  LineBuilder& field_fixed(double value, int precision) { return text(",").fixed(value, 0, precision); }
  LineBuilder& field_quoted(std::string_view value) { return text(",'").text(value).text("'"); }

  // Cuts the line to `n` characters, or fills it up with blanks to them.
  LineBuilder& fit(std::size_t n) {
    line_.resize(n, ' ');
    return *this;
  }

  std::size_t size() const { return line_.size(); }
  std::string_view view() const { return line_; }
  void clear() { line_.clear(); }

 private:
  std::string line_;
};

// A work file the generator writes, created anew in the run's directory.
class Output {
 public:
  Output(dosrt::Runtime& rt, std::string_view name);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Writes the line built so far and a line end, and clears the builder.
  void put(LineBuilder& line);
  // Writes raw text (its LFs become CR LF).
  void write(std::string_view text);
  // Bytes in the file so far, each line end counting two.
  std::int64_t bytes() const { return stream_->tell(); }
  // Ends the run with a message when the data did not all reach the file.
  void close();

 private:
  [[noreturn]] void fail();

  dosrt::Runtime& rt_;
  std::string name_;
  dosrt::Stream* stream_;
};

}  // namespace talvogen
