// The text stream against the plain text-mode model: line reads with any limit,
// lines taken and rewritten where they lie, character reads, positioning of
// every kind, in-place writes and flushes, with every window size. Each result, each position and the file at the end must
// be what the model says.
//
// Input: byte 0 chooses the window; then pairs of (operation, argument) up to
// the separator; the file's bytes behind it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "dosrt/runtime.hpp"
#include "input.hpp"
#include "textmode.hpp"
#include "workdir.hpp"

namespace {

using fuzzkit::require;
using fuzzkit::TextCursor;

constexpr std::string_view kFile = "work.txt";

// The file as the model holds it, with the position and the end-of-file state.
struct Model {
  std::string image;
  TextCursor at;

  bool seek_to(std::int64_t target) {
    if (target < 0) return false;
    at.pos = static_cast<std::size_t>(target);
    at.eof = false;
    return true;
  }
  void write(std::string_view text) {
    const std::string bytes = fuzzkit::crlf(text);
    if (bytes.empty()) return;  // writes nothing, so a gap behind the end stays unmade
    if (image.size() < at.pos) image.resize(at.pos, '\0');
    image.replace(at.pos, std::min(bytes.size(), image.size() - at.pos), bytes);
    at.pos += bytes.size();
  }
};

std::size_t window_from(std::uint8_t b) { return b == 0 ? dosrt::kDefaultWindow : (b % 64U) + 1U; }

class Session {
 public:
  Session(dosrt::Stream& s, Model& m) : s_(s), m_(m) {}

  void gets(std::size_t limit) {
    // A buffer of exactly `limit` characters: a read past it is an overflow.
    const auto buf = std::make_unique<char[]>(limit);
    const auto got = s_.gets(buf.get(), limit);
    const auto want = fuzzkit::read_text_line(m_.image, m_.at, limit);
    require(got.has_value() == want.has_value(), "gets: a line where the model has none, or the other way round");
    if (got) {
      require(*got == want->text, [&] {
        return std::string("gets: line " + fuzzkit::printable(*got) + ", model " + fuzzkit::printable(want->text));
      });
      require(got->data() == buf.get() && buf[got->size()] == '\0', "gets: text not in the buffer or not ended");
    }
    check_position("gets");
  }
  void getc() {
    const int got = s_.getc();
    const int want = fuzzkit::read_text_char(m_.image, m_.at);
    require(got == want,
            [&] { return std::string("getc: " + std::to_string(got) + ", model " + std::to_string(want)); });
    check_position("getc");
  }
  void seek(std::int64_t offset, dosrt::Whence whence) {
    std::int64_t target = offset;
    if (whence == dosrt::Whence::Cur) target += static_cast<std::int64_t>(m_.at.pos);
    if (whence == dosrt::Whence::End) target += static_cast<std::int64_t>(m_.image.size());
    const bool got = s_.seek(offset, whence);
    const bool want = m_.seek_to(target);
    require(got == want, [&] {
      return std::string("seek to " + std::to_string(target) + ": " + (got ? "done" : "refused") + ", model " +
                         (want ? "done" : "refused"));
    });
    check_position("seek");
  }
  void write(std::string_view text) {
    require(s_.write(text), "write refused");
    m_.write(text);
    check_position("write");
  }
  // The next line: the line gets() would read, standing in the file where
  // it says, its line end and its first lone CR as the bytes show them, and
  // with its line end the text gets() gives; then, when text is given,
  // rewritten with it over bytes in front of its line end at a place the
  // argument picks, where the line lies in the window or not.
  void next_line(std::size_t limit, std::string_view text, std::uint8_t where) {
    const std::size_t start = m_.at.pos;
    dosrt::TextLine taken;
    if (!s_.next_line(limit, taken)) {
      require(!s_.read_error(), "next_line: a read error");
      TextCursor after = m_.at;
      require(!fuzzkit::read_text_line(m_.image, after, limit), "next_line: no line where the model has one");
      m_.at = after;
      check_position("next_line refused");
      return;
    }
    TextCursor after = m_.at;
    const auto want = fuzzkit::read_text_line(m_.image, after, limit);
    const std::string line(taken.text());
    const std::string whole = line + (taken.ends_with_lf() ? "\n" : "");
    require(want && want->text == whole, [&] {
      return std::string("next_line: " + fuzzkit::printable(whole) + ", model " +
                         fuzzkit::printable(want ? want->text : "(none)"));
    });
    require(taken.start() == static_cast<std::int64_t>(start) && after.pos == static_cast<std::size_t>(taken.next()),
            "next_line: not the bytes gets takes");
    require(taken.before_nul() == std::min(line.find('\0'), line.size()), "next_line: the first NUL misplaced");
    const std::string_view raw = std::string_view(m_.image).substr(start, after.pos - start);
    require(taken.dropped_crs() == static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\r')),
            "next_line: not the CRs dropped");
    require(taken.ends_with_cr_lf() == raw.ends_with("\r\n"), "next_line: the CR LF line end misread");
    // The first CR that no LF follows in the file, counted in characters in front of it.
    std::size_t lone = dosrt::TextLine::kNone, chars = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '\r') {
        ++chars;
      } else if (start + i + 1 >= m_.image.size() || m_.image[start + i + 1] != '\n') {
        lone = std::min(lone, chars);
      }
    }
    require(taken.first_lone_cr() == lone, "next_line: the first lone CR misplaced");
    m_.at = after;
    check_position("next_line");
    if (where % 3 == 0) {
      const auto again = s_.with_line_end(taken);
      require(again && *again == whole, "with_line_end: not the line gets reads");
    }
    const std::size_t room = raw.size() - (raw.ends_with("\r\n") ? 2 : raw.ends_with("\n") ? 1 : 0);
    if (text.empty() || text.size() > room) return;
    const std::size_t at = where % (room - text.size() + 1);
    if (where % 2 == 0) {
      require(s_.write_in_line(taken, at, text), "write_in_line refused");
    } else {
      require(s_.fill_in_line(taken, at, text.size(), [&](char* to) { std::memcpy(to, text.data(), text.size()); }),
              "fill_in_line refused");
    }
    m_.image.replace(start + at, text.size(), text);
    check_position("write_in_line");
  }
  void flush() { require(s_.flush(), "flush failed"); }
  void remember() { saved_.push_back(s_.tell()); }
  std::int64_t saved(std::uint8_t k) const { return saved_.empty() ? 0 : saved_[k % saved_.size()]; }

 private:
  void check_position(std::string_view op) {
    require(s_.tell() == static_cast<std::int64_t>(m_.at.pos), [&] {
      return std::string(std::string(op) + ": position " + std::to_string(s_.tell()) + ", model " +
                         std::to_string(m_.at.pos));
    });
  }
  dosrt::Stream& s_;
  Model& m_;
  std::vector<std::int64_t> saved_;
};

void perform(Session& s, std::string_view ops) {
  for (std::size_t i = 0; i + 1 < ops.size(); i += 2) {
    const auto op = static_cast<std::uint8_t>(ops[i]);
    const auto arg = static_cast<std::uint8_t>(ops[i + 1]);
    switch (op % 11) {
      case 0:
        s.gets(arg);
        break;
      case 1:
        s.gets(arg % 8U);
        break;
      case 2:
        s.getc();
        break;
      case 3:
        s.seek(arg, dosrt::Whence::Set);
        break;
      case 4:
        s.seek(s.saved(arg), dosrt::Whence::Set);
        break;
      case 5:
        s.seek(static_cast<std::int64_t>(arg) - 128, dosrt::Whence::Cur);
        break;
      case 6:
        s.seek(-static_cast<std::int64_t>(arg % 16U), dosrt::Whence::End);
        break;
      case 7: {  // the next arg % 8 bytes of the operations as text
        const std::size_t n = std::min<std::size_t>(arg % 8U, ops.size() - (i + 2));
        s.write(ops.substr(i + 2, n));
        i += n;
        break;
      }
      case 8:
        s.flush();
        break;
      case 9: {  // the next line with the limit arg, rewritten with the next arg % 4 bytes of the operations
        const std::size_t n = std::min<std::size_t>(arg % 4U, ops.size() - (i + 2));
        s.next_line(arg, ops.substr(i + 2, n), static_cast<std::uint8_t>(arg >> 2));
        i += n;
        break;
      }
      default:
        s.remember();
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzkit::WorkDir dir;
  if (size == 0) return 0;
  const fuzzkit::ProgramInput in = fuzzkit::split_input(data, size, 2);
  const std::string_view ops = in.files.size() > 1 ? in.files[0] : std::string_view{};
  const std::string_view content = in.files.back();
  dir.reset();
  dir.write(kFile, content);

  Model model{std::string(content), {}};
  {
    dosrt::Runtime rt({.window = window_from(in.options), .memory = &dir.files()});
    dosrt::Stream* stream = rt.open(kFile, dosrt::Mode::Update);
    require(stream != nullptr, "cannot open the scratch file");
    Session session(*stream, model);
    perform(session, ops);
    require(rt.close(stream), "close failed");
  }
  const auto after = dir.read(kFile);
  require(after && *after == model.image, [&] {
    return std::string("file after the run: " + fuzzkit::printable(after.value_or("")) + ", model " +
                       fuzzkit::printable(model.image));
  });
  return 0;
}
