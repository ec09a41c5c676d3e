#include "stream.hpp"

#include "bytescan.hpp"

#include <algorithm>
#include <cstring>

namespace dosrt {

namespace {
constexpr char kCtrlZ = 0x1A;

// The first n or fewer bytes that hold no LF, CR or Ctrl-Z.
std::size_t plain_run(const char* p, std::size_t n) { return find_any_control<'\n', '\r', kCtrlZ>(p, n); }

// The first LF, CR or Ctrl-Z of the n bytes at p, n when there is none, found
// in the same pass as the first NUL in front of it: `nul` is its place, or the
// stop's when there is none. A NUL ends the text of a line for its readers.
std::size_t line_stop(const char* p, std::size_t n, std::size_t& nul) {
  const std::size_t at = find_any_control<'\n', '\r', kCtrlZ, '\0'>(p, n);
  nul = at;
  if (at == n || p[at] != '\0') return at;
  return at + 1 + find_any_control<'\n', '\r', kCtrlZ>(p + at + 1, n - at - 1);
}

const char* find_lf(std::string_view text) {
  const std::size_t at = find_any<'\n'>(text.data(), text.size());
  return at == text.size() ? nullptr : text.data() + at;
}
}  // namespace

Stream::Stream(std::string name, RawFile file, Mode mode, FaultPlan* faults, std::size_t window)
    : name_(std::move(name)), file_(std::move(file)), mode_(mode), faults_(faults),
      cap_(std::max<std::size_t>(window, 1)), buf_(std::make_unique_for_overwrite<char[]>(cap_)) {}

Stream::~Stream() {
  if (open_) {
    flush_window();
    file_.close();
  }
}

// Hands the written bytes of the window to the file: the one place where data
// can be lost, and so the "flush" of the test seam.
bool Stream::flush_window() {
  if (dirty_lo_ == dirty_hi_) return true;
  if (fault(Op::Flush)) {
    dirty_lo_ = dirty_hi_ = 0;
    write_error_ = true;
    return false;
  }
  const bool ok = file_.write_at(base_ + static_cast<std::int64_t>(dirty_lo_), buf_.get() + dirty_lo_,
                                 dirty_hi_ - dirty_lo_);
  dirty_lo_ = dirty_hi_ = 0;
  if (!ok) write_error_ = true;
  return ok;
}

// Moves the window to begin `offset` bytes into it and fills it from the file
// there, the written bytes handed over first (a failure there leaves the
// stream failed for writing; the reading goes on). False on a read error.
bool Stream::fill_window_from(std::size_t offset) {
  flush_window();
  base_ += static_cast<std::int64_t>(offset);
  cur_ = fill_ = 0;
  std::size_t got = 0;
  if (!file_.read_at(base_, buf_.get(), cap_, got)) {
    read_error_ = true;
    return false;
  }
  fill_ = got;
  return true;
}

// Moves the window on to the bytes after it. False at the end of the file or on
// a read error (read_error_ tells which).
bool Stream::refill() { return fill_window_from(fill_) && fill_ > 0; }

std::optional<std::string_view> Stream::gets(char* buf, std::size_t limit) {
  if (!readable() || limit < 2) return std::nullopt;
  if (fault(Op::Read)) {
    read_error_ = true;
    return std::nullopt;
  }
  if (eof_) return std::nullopt;
  LineCopy copy;
  if (!copy_text(buf, limit, copy) || copy.n == 0) return std::nullopt;
  return std::string_view(buf, copy.n);
}

// The one reading of a line in text mode, for gets() and for a line that is
// not plain: at most limit - 1 characters, up to and including the first LF,
// copied to `buf` with a NUL behind them, every CR dropped, a Ctrl-Z the end
// of the file. `copy` tells how many, how the line ended and where its first
// lone CR stood. False on a read error; at the end of the file copy.n is 0.
bool Stream::copy_text(char* buf, std::size_t limit, LineCopy& copy) {
  const std::size_t max = limit - 1;
  std::size_t n = 0;
  copy = LineCopy{};
  bool cr_at_edge = false;  // a CR last in the window: the line end's when an LF begins the next
  while (n < max) {
    if (cur_ == fill_ && !refill()) {
      if (read_error_) return false;
      break;
    }
    const char* p = buf_.get() + cur_;
    if (cr_at_edge) {
      cr_at_edge = false;
      if (*p == '\n') {
        ++cur_;
        buf[n++] = '\n';
        copy.lf = copy.crlf = true;
        break;
      }
      copy.lone_cr = std::min(copy.lone_cr, n);
    }
    const std::size_t take = std::min(fill_ - cur_, max - n);
    const std::size_t k = plain_run(p, take);
    std::memcpy(buf + n, p, k);
    n += k;
    cur_ += k;
    if (k == take) continue;
    if (p[k] == kCtrlZ) {
      eof_ = true;
      break;
    }
    ++cur_;
    if (p[k] == '\r') {  // dropped; a CR LF line end is taken at once
      if (cur_ == fill_) {
        cr_at_edge = true;
        continue;
      }
      if (buf_[cur_] != '\n') {
        copy.lone_cr = std::min(copy.lone_cr, n);
        continue;
      }
      ++cur_;
      copy.crlf = true;
    }
    buf[n++] = '\n';
    copy.lf = true;
    break;
  }
  if (cr_at_edge) copy.lone_cr = std::min(copy.lone_cr, n);
  buf[n] = '\0';  // as gets() ends it: a reader may take the byte behind the text
  copy.n = n;
  if (n == 0) eof_ = true;
  return true;
}

int Stream::getc() {
  if (!readable()) return kEof;
  if (fault(Op::Read)) {
    read_error_ = true;
    return kEof;
  }
  while (!eof_) {
    if (cur_ == fill_ && !refill()) {
      eof_ = !read_error_;
      return kEof;
    }
    const char c = buf_[cur_];
    if (c == kCtrlZ) {
      eof_ = true;
      return kEof;
    }
    ++cur_;
    if (c != '\r') return static_cast<unsigned char>(c);
  }
  return kEof;
}

std::size_t Stream::read(char* buf, std::size_t n) {
  if (!readable() || n == 0) return 0;
  if (fault(Op::Read)) {
    read_error_ = true;
    return 0;
  }
  std::size_t got = 0;
  while (got < n && !eof_) {
    if (cur_ == fill_ && !refill()) {
      eof_ = !read_error_;
      break;
    }
    const char* p = buf_.get() + cur_;
    std::size_t span = std::min(fill_ - cur_, n - got);
    if (const void* z = std::memchr(p, kCtrlZ, span)) {
      span = static_cast<std::size_t>(static_cast<const char*>(z) - p);
      eof_ = true;
    }
    cur_ += span;
    for (const char* end = p + span; p < end;) {  // every CR dropped
      const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p));
      const char* stop = cr != nullptr ? static_cast<const char*>(cr) : end;
      std::memcpy(buf + got, p, static_cast<std::size_t>(stop - p));
      got += static_cast<std::size_t>(stop - p);
      p = stop + (cr != nullptr ? 1 : 0);
    }
  }
  return got;
}

void Stream::mark_dirty(std::size_t from, std::size_t to) {
  if (dirty_lo_ == dirty_hi_) {
    dirty_lo_ = from;
    dirty_hi_ = to;
  } else {
    dirty_lo_ = std::min(dirty_lo_, from);
    dirty_hi_ = std::max(dirty_hi_, to);
  }
}

bool Stream::next_line(std::size_t limit, TextLine& line) {
  if (!readable() || limit < 2) return false;
  if (fault(Op::Read)) {
    read_error_ = true;
    return false;
  }
  if (eof_) return false;
  // A stream failed for writing takes no line in place: nothing more is written into it.
  if (!write_error_ && take_window_line(limit, line)) return true;
  return !read_error_ && copy_line(limit, line);
}

// The next line in place, when it is plain: it ends in LF or CR LF, holds no
// other CR and no Ctrl-Z, and is short enough that gets(limit) would read it
// whole; the window moves on to it if need be. False, the stream not moved,
// for any other line (also one longer than the window), at the end of the
// file and on a read error.
bool Stream::take_window_line(std::size_t limit, TextLine& line) {
  std::size_t nul = 0;
  std::size_t stop = line_stop(buf_.get() + cur_, fill_ - cur_, nul);
  if (cur_ + stop == fill_ && (cur_ > 0 || fill_ < cap_)) {  // the window ends within the line, or holds none
    // The window then begins at the line, which so lies whole in it.
    if (!fill_window_from(cur_)) return false;
    stop = line_stop(buf_.get(), fill_, nul);
  }
  if (cur_ + stop == fill_) return false;  // no line end in a full window, or the end of the file
  char* p = buf_.get() + cur_;
  std::size_t size = stop + 1;
  if (p[stop] == '\r') {
    if (cur_ + stop + 1 == fill_ || p[stop + 1] != '\n') return false;
    ++size;
  } else if (p[stop] != '\n') {
    return false;  // a Ctrl-Z
  }
  if (stop + 1 > limit - 1) return false;  // gets would cut it
  line.start_ = tell();
  cur_ += size;
  line.bytes_ = p;
  line.text_ = stop;
  line.size_ = size;
  line.before_nul_ = nul;
  line.lone_cr_ = TextLine::kNone;
  line.lf_ = true;
  line.crlf_ = size == stop + 2;
  line.in_window_ = true;
  return true;
}

// The next line as gets(limit) reads it, copied out of the window, with what
// the CRs it dropped were. False where gets() would give nullopt.
bool Stream::copy_line(std::size_t limit, TextLine& line) {
  if (line_cap_ < limit) {
    line_ = std::make_unique_for_overwrite<char[]>(limit);
    line_cap_ = limit;
  }
  char* const buf = line_.get();
  const std::int64_t start = tell();
  LineCopy copy;
  if (!copy_text(buf, limit, copy) || copy.n == 0) return false;
  const std::size_t text = copy.n - (copy.lf ? 1 : 0);
  const void* nul = std::memchr(buf, '\0', text);
  line.bytes_ = buf;
  line.text_ = text;
  line.size_ = static_cast<std::size_t>(tell() - start);
  line.before_nul_ = nul == nullptr ? text : static_cast<std::size_t>(static_cast<const char*>(nul) - buf);
  line.lone_cr_ = copy.lone_cr;
  line.start_ = start;
  line.lf_ = copy.lf;
  line.crlf_ = copy.crlf;
  line.in_window_ = false;
  return true;
}

std::optional<std::string_view> Stream::with_line_end(const TextLine& line) {
  if (!readable()) return std::nullopt;
  if (fault(Op::Read)) {
    read_error_ = true;
    return std::nullopt;
  }
  if (!line.lf_) return line.text();
  // A copied line and a line ending in a bare LF have that LF behind the text.
  if (!line.crlf_ || !line.in_window_) return std::string_view(line.bytes_, line.text_ + 1);
  if (!holds(line)) return std::nullopt;
  if (line_cap_ < line.text_ + 1) {
    line_ = std::make_unique_for_overwrite<char[]>(line.text_ + 1);
    line_cap_ = line.text_ + 1;
  }
  std::memcpy(line_.get(), line.bytes_, line.text_);
  line_[line.text_] = '\n';
  return std::string_view(line_.get(), line.text_ + 1);
}

// Whether the window still holds `line` where next_line() found it.
bool Stream::holds(const TextLine& line) const {
  if (!line.in_window_) return false;
  const auto at = static_cast<std::size_t>(line.bytes_ - buf_.get());
  return base_ + static_cast<std::int64_t>(at) == line.start_ && at + line.size_ <= fill_;
}

char* Stream::room_in_window(const TextLine& line, std::size_t at, std::size_t n) {
  if (!may_write()) return nullptr;
  if (at > line.text_ || n > line.text_ - at) {  // not within the line: refused, nothing written
    write_error_ = true;
    return nullptr;
  }
  const auto from = static_cast<std::size_t>(line.bytes_ + at - buf_.get());
  if (n > 0) mark_dirty(from, from + n);
  return line.bytes_ + at;
}

bool Stream::write_in_line(const TextLine& line, std::size_t at, std::string_view bytes) {
  if (holds(line)) {
    char* to = room_in_window(line, at, bytes.size());
    if (to == nullptr) return false;
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    return true;
  }
  // Its bytes in the file in front of its line end, a dropped CR counted.
  const std::size_t raw = line.size_ - (line.lf_ ? (line.crlf_ ? 2 : 1) : 0);
  if (at > raw || bytes.size() > raw - at) {
    write_error_ = true;
    return false;
  }
  // Written where the line lies, in one window when they fit one, so that a
  // failing hand-over loses all of them or nothing.
  const std::int64_t back = tell();
  return move_to(line.start_ + static_cast<std::int64_t>(at)) && may_write() && make_room(bytes.size()) &&
         put(bytes.data(), bytes.size()) && move_to(back);
}

char* Stream::scratch(std::size_t n) {
  if (scratch_cap_ < n) {
    scratch_ = std::make_unique_for_overwrite<char[]>(n);
    scratch_cap_ = n;
  }
  return scratch_.get();
}

// The window hands its written bytes to the file and moves on to the stream
// position, empty; it stays where it is when the file does not take them.
bool Stream::hand_over() {
  if (!flush_window()) return false;
  base_ += static_cast<std::int64_t>(cur_);
  cur_ = fill_ = 0;
  return true;
}

// Whether the stream takes a write; when not, it is failed for writing.
bool Stream::may_write() {
  if (writable() && !write_error_ && !fault(Op::Write)) return true;
  write_error_ = true;
  return false;
}

// The stream moves past n bytes just written at its position in the window.
void Stream::wrote(std::size_t n) {
  mark_dirty(cur_, cur_ + n);
  cur_ += n;
  fill_ = std::max(fill_, cur_);
}

bool Stream::put(const char* data, std::size_t n) {
  while (n > 0) {
    if (cur_ == cap_ && !hand_over()) return false;
    const std::size_t k = std::min(n, cap_ - cur_);
    std::memcpy(buf_.get() + cur_, data, k);
    wrote(k);
    data += k;
    n -= k;
  }
  return true;
}

// Makes room for a write of `bytes` in the file: one that fits a window goes
// into one, so that a failing hand-over loses all of it or nothing and never
// leaves half a column in a line.
bool Stream::make_room(std::size_t bytes) {
  return bytes > cap_ || cur_ + bytes <= cap_ || hand_over();
}

bool Stream::put_text(std::string_view text, bool line_end) {
  if (!may_write()) return false;
  // Text to write rarely holds an LF of its own: one search tells, and the
  // text then goes out in one piece.
  const char* first = find_lf(text);
  std::size_t bytes = text.size() + (line_end ? 2 : 0);
  if (first != nullptr) {
    ++bytes;
    // The LFs are counted only where they can matter: with one of them, a
    // text as long as a window cannot fit one anyway.
    if (bytes <= cap_) bytes += static_cast<std::size_t>(std::count(first + 1, text.data() + text.size(), '\n'));
  }
  if (!make_room(bytes)) return false;
  if (first == nullptr && bytes <= cap_ - cur_) {  // the usual write: one piece, into the window at once
    char* to = buf_.get() + cur_;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    if (line_end) std::memcpy(to + text.size(), "\r\n", 2);
    wrote(bytes);
    return true;
  }
  while (first != nullptr) {
    const auto k = static_cast<std::size_t>(first - text.data());
    if (!put(text.data(), k) || !put("\r\n", 2)) return false;
    text.remove_prefix(k + 1);
    first = find_lf(text);
  }
  if (!put(text.data(), text.size())) return false;
  return !line_end || put("\r\n", 2);
}

bool Stream::write(std::string_view text) { return put_text(text, false); }

char* Stream::line_room(std::size_t n) {
  if (!writable() || write_error_ || cur_ != fill_ || cap_ < 2 || n > cap_ - 2) return nullptr;
  if (!make_room(n + 2)) return nullptr;
  return buf_.get() + cur_;
}

bool Stream::end_line(std::size_t k) {
  if (!may_write()) return false;
  if (k + 2 > cap_ - cur_) {  // more than line_room() gave: refused, nothing written
    write_error_ = true;
    return false;
  }
  std::memcpy(buf_.get() + cur_ + k, "\r\n", 2);
  wrote(k + 2);
  return true;
}

bool Stream::write_line(std::string_view text) { return put_text(text, true); }

bool Stream::seek(std::int64_t offset, Whence whence) {
  if (!open_ || fault(Op::Seek)) return false;
  std::int64_t target = offset;
  if (whence == Whence::Cur) {
    target += tell();
  } else if (whence == Whence::End) {
    if (!flush_window()) return false;
    const auto size = file_.size();
    if (!size) return false;
    target += *size;  // everything written is in the file now
  }
  if (target < 0) return false;
  eof_ = false;
  read_error_ = false;
  return move_to(target);
}

// The stream position set to `target`: within the window when it holds that
// place, else the window handed over and begun there, empty.
bool Stream::move_to(std::int64_t target) {
  if (target >= base_ && target <= base_ + static_cast<std::int64_t>(fill_)) {
    cur_ = static_cast<std::size_t>(target - base_);
    return true;
  }
  if (!flush_window()) return false;
  base_ = target;
  cur_ = fill_ = 0;
  return true;
}

bool Stream::flush() { return open_ && flush_window() && !write_error_; }

bool Stream::close() {
  if (!open_) return false;
  open_ = false;
  const bool flushed = flush_window();
  const bool refused = fault(Op::Close);
  const bool closed = file_.close() && !refused;
  return flushed && closed && !write_error_;
}

}  // namespace dosrt
