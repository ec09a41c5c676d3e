// The text stream of the DOS runtime that the work files were made with.
//
// Text mode on top of binary I/O, the same on every host:
//  - reading drops every CR byte (also one that no LF follows) and takes the
//    first Ctrl-Z (0x1A) it meets as the end of the file;
//  - writing puts out every LF as CR LF and never writes a Ctrl-Z;
//  - positions and seeks are raw byte offsets in the file, so each line end
//    counts two bytes.
//
// The stream reads and writes through one window over the file, so an
// in-place overwrite followed by a seek back into the window costs no re-read.
// Its callers read a file line by line and write into the line just read, or
// build a line at the end of the file; a line that lies plain in the window
// is read and rewritten, and a new line built, right where it lies, any other
// is copied, and written at its place in the file. Written bytes reach the
// file when the window moves, on flush and on close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faults.hpp"
#include "rawfile.hpp"

namespace dosrt {

inline constexpr int kEof = -1;
// 64 KiB: a window that stays in the processor's cache while it is read and
// written; larger ones made reading a file several times slower.
inline constexpr std::size_t kDefaultWindow = 64 * 1024;

enum class Whence { Set, Cur, End };

// A line of a text file as one read with a limit takes it (Stream::next_line),
// and where it lies in the file. Whether its characters lie in the stream's
// window or were copied out of it is the stream's business; they stay valid
// until the next operation on the stream.
class TextLine {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The characters in front of its line end: every CR dropped, NUL bytes kept.
  std::string_view text() const { return {bytes_, text_}; }
  // Where those characters are held, for a reader that marks an end in them:
  // a byte of the text, or the one behind it, may be changed for a time, and
  // is put back before the next operation on the stream.
  char* bytes() const { return bytes_; }
  // The characters in front of its first NUL; text().size() when it has none.
  std::size_t before_nul() const { return before_nul_; }
  // Whether the read ended at an LF; else at the limit, a Ctrl-Z or the end
  // of the file. With an LF, whether a CR stood right in front of it.
  bool ends_with_lf() const { return lf_; }
  bool ends_with_cr_lf() const { return crlf_; }
  // Where it begins in the file, and where the next line begins.
  std::int64_t start() const { return start_; }
  std::int64_t next() const { return start_ + static_cast<std::int64_t>(size_); }
  // The CRs the read dropped, that of a CR LF line end included.
  std::size_t dropped_crs() const { return size_ - text_ - (lf_ ? 1 : 0); }
  // The characters in front of the first dropped CR that is not the CR of a
  // CR LF line end; kNone when there is no such CR.
  std::size_t first_lone_cr() const { return lone_cr_; }

 private:
  friend class Stream;
  char* bytes_ = nullptr;
  std::size_t text_ = 0;        // characters of the text
  std::size_t size_ = 0;        // its bytes in the file: dropped CRs and the line end included
  std::size_t before_nul_ = 0;
  std::size_t lone_cr_ = kNone;
  std::int64_t start_ = 0;
  bool lf_ = false;
  bool crlf_ = false;
  bool in_window_ = false;      // its bytes are those of the file, in the window
};

class Stream {
 public:
  Stream(std::string name, RawFile file, Mode mode, FaultPlan* faults, std::size_t window);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  // The line read with the limit `limit`: the characters up to and including
  // the first LF, at most limit - 1 of them, stored at `buf` (which has room for
  // `limit` characters; a NUL is put after the text). nullopt when the end of
  // the file comes before any character, or on a read error.
  std::optional<std::string_view> gets(char* buf, std::size_t limit);

  // The next line, as gets(limit) reads it, into `line`; the stream moves past
  // it. False when the end of the file comes before any character, and on a
  // read error, which read_error() tells. A plain line (no CR but that of its
  // line end, no Ctrl-Z) is left where it lies in the window; `line` is filled
  // where it lives (a record handed back by value and copied cost as much as
  // finding the line).
  bool next_line(std::size_t limit, TextLine& line);
  // `line`, the last one next_line() gave, as gets() gives it: its text and
  // its LF, when it has one. A read of the stream, wherever the line lies:
  // nullopt on a read error (read_error() tells).
  std::optional<std::string_view> with_line_end(const TextLine& line);

  // Writes `bytes` as they are into `line` from its byte `at` on (counted in
  // the file, so a dropped CR counts), over bytes in front of its line end;
  // refused otherwise, the stream then failed for writing. The stream stays
  // where it stands. In the window when the line lies there, else at its
  // place in the file.
  bool write_in_line(const TextLine& line, std::size_t at, std::string_view bytes);
  // The same with the n bytes put down by `fill(char* to)`: where they go
  // when the line lies in the window (a text made where it goes is never
  // loaded back: a copy of a text just stored in pieces waits until every
  // piece has reached the cache).
  template <typename Fill>
  bool fill_in_line(const TextLine& line, std::size_t at, std::size_t n, Fill&& fill) {
    if (holds(line)) {
      char* to = room_in_window(line, at, n);
      if (to == nullptr) return false;
      fill(to);
      return true;
    }
    char* to = scratch(n);
    fill(to);
    return write_in_line(line, at, std::string_view(to, n));
  }

  // Writes a line of at most `most` bytes, none of them an LF, that
  // `fill(char* to)` puts down and whose length it returns, and a CR LF, as
  // one write: built where it goes in the window when the stream writes at
  // its end and the window has room. False as write() would be.
  template <typename Fill>
  bool build_line(std::size_t most, Fill&& fill) {
    if (char* room = line_room(most)) return end_line(fill(room));
    char* to = scratch(most);
    return write_line(std::string_view(to, fill(to)));
  }

  // The next character (0..255), or kEof at the end of the file or on an error.
  int getc();

  // Up to n characters into buf, as getc() would give them one by one; fewer
  // only at the end of the file or on a read error (read_error() tells), 0 when
  // none is left.
  std::size_t read(char* buf, std::size_t n);

  // Writes text, each LF as CR LF. False when the stream does not take it: the
  // write fails, or the stream is in the error state from an earlier failure.
  bool write(std::string_view text);
  // Writes text and a line end (CR LF) as one write.
  bool write_line(std::string_view text);

  std::int64_t tell() const { return base_ + static_cast<std::int64_t>(cur_); }
  bool seek(std::int64_t offset, Whence whence);
  bool flush();
  // Writes out what is buffered and closes the file. False when any data
  // written to this stream did not reach the file.
  bool close();

  bool write_error() const { return write_error_; }
  bool read_error() const { return read_error_; }
  bool at_eof() const { return eof_; }
  const std::string& name() const { return name_; }
  bool is_open() const { return open_; }

 private:
  bool fault(Op op) { return faults_ != nullptr && faults_->hit(op, name_); }
  bool refill();
  bool fill_window_from(std::size_t offset);
  bool flush_window();
  bool put(const char* data, std::size_t n);
  bool hand_over();
  bool may_write();
  void wrote(std::size_t n);
  bool put_text(std::string_view text, bool line_end);
  void mark_dirty(std::size_t from, std::size_t to);
  bool make_room(std::size_t bytes);
  bool move_to(std::int64_t target);
  bool take_window_line(std::size_t limit, TextLine& line);
  bool copy_line(std::size_t limit, TextLine& line);
  struct LineCopy {
    std::size_t n = 0;                       // characters copied, the LF included
    std::size_t lone_cr = TextLine::kNone;   // as TextLine::first_lone_cr()
    bool lf = false, crlf = false;           // as TextLine::ends_with_lf(), ends_with_cr_lf()
  };
  // One loop in the source, compiled into each of its two callers: called
  // as a function of its own it cost a line that is not plain 5 % more
  // instructions, and moved the optimiser's inlining elsewhere in schemgeo.
  [[gnu::always_inline]] inline bool copy_text(char* buf, std::size_t limit, LineCopy& copy);
  bool holds(const TextLine& line) const;
  char* room_in_window(const TextLine& line, std::size_t at, std::size_t n);
  char* scratch(std::size_t n);
  // Room in the window for a line of up to n bytes and its line end, which
  // the caller fills and hands over with end_line(); nullptr when the stream
  // is not at its end, the window is smaller than that, or the stream fails.
  char* line_room(std::size_t n);
  // Ends the line begun at line_room(): its first k bytes and a CR LF.
  bool end_line(std::size_t k);
  bool readable() const { return open_ && mode_ != Mode::Write; }
  bool writable() const { return open_ && mode_ != Mode::Read; }

  std::string name_;
  RawFile file_;
  Mode mode_;
  FaultPlan* faults_;
  std::size_t cap_;              // window size
  std::unique_ptr<char[]> buf_;  // not zeroed: only bytes read or written are ever used
  std::int64_t base_ = 0;   // file offset of buf_[0]
  std::size_t fill_ = 0;    // bytes of buf_ that mirror the file
  std::size_t cur_ = 0;     // the stream position within the window
  std::size_t dirty_lo_ = 0, dirty_hi_ = 0;  // written bytes not yet in the file
  bool eof_ = false;
  bool read_error_ = false;
  bool write_error_ = false;
  bool open_ = true;
  std::unique_ptr<char[]> line_;  // a line copied out of the window, and its LF
  std::size_t line_cap_ = 0;
  std::unique_ptr<char[]> scratch_;  // text to write where the window does not reach
  std::size_t scratch_cap_ = 0;
};

}  // namespace dosrt
