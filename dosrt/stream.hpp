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
// in-place overwrite followed by a seek back into the window costs no re-read,
// and a plain line can be read and rewritten, or a new line built, right where
// it lies in the window. Written bytes reach the file when the window moves,
// on flush and on close.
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

// A line as it lies in a stream's window, to be read and rewritten in place.
struct WindowLine {
  char* bytes = nullptr;   // its first byte
  std::size_t text = 0;    // the characters in front of its line end
  std::size_t size = 0;    // its bytes in the file, the line end (CR LF or LF) included
  std::size_t before_nul = 0;  // the characters in front of its first NUL; `text` when it has none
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
  // Whether the last gets() dropped a CR that is not the CR of a CR LF line
  // end, or may not be: a CR at the end of the window counts, whatever follows.
  bool dropped_lone_cr() const { return lone_cr_; }

  // The next line in place, when it is plain: it ends in LF or CR LF, holds no
  // other CR and no Ctrl-Z, and is short enough that gets(limit) would read it
  // whole; the window moves on to it if need be. The stream moves past it.
  // False, the stream not moved, for any other line (also one longer than
  // the window) and at the end of the file: gets() then reads it as it is;
  // and on a read error, which read_error() tells. The line's bytes stay valid
  // until the next operation on the stream. `line` is filled where it lies
  // (a line record handed back by value and copied cost as much as finding
  // the line).
  bool take_plain_line(std::size_t limit, WindowLine& line);
  // Gives back the line take_plain_line() just took, with no operation on the
  // stream since: the stream stands at its start again, and gets() reads it
  // as it is. The line lies in the window, so this never fails and never
  // moves the window.
  void untake(const WindowLine& line) { cur_ = static_cast<std::size_t>(line.bytes - buf_.get()); }

  // Writes `text` over the bytes of `line` from its byte `at` on, as write()
  // would at that place; `line` is the last one take_plain_line() gave. Text
  // that would not lie within the line's text is refused.
  bool overwrite(const WindowLine& line, std::size_t at, std::string_view text);
  // The same, the text put there by the caller: the n bytes of `line` from its
  // byte `at` on, which the caller fills all before the next operation on the
  // stream; nullptr where overwrite() would fail. A text made where it goes is
  // never loaded back: a copy of a text just stored in pieces waits until
  // every piece has reached the cache.
  char* overwrite_room(const WindowLine& line, std::size_t at, std::size_t n);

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

  // A line built where it goes, for a stream written from start to end: room
  // in the window for up to n bytes and the line end, which the caller fills
  // and then hands over with end_line(). nullptr when the stream is not at
  // its end, the window is smaller than that, or the stream fails: write_line()
  // then serves, and tells.
  char* line_room(std::size_t n);
  // Ends the line begun at line_room(): its first k bytes, which hold no LF,
  // and a CR LF, as one write. False as write() would be.
  bool end_line(std::size_t k);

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
  bool lone_cr_ = false;  // see dropped_lone_cr()
  bool read_error_ = false;
  bool write_error_ = false;
  bool open_ = true;
};

}  // namespace dosrt
