// A zip package of parts (the form of an .xlsx workbook), written on
// several cores: each part is made and deflated on a thread of its own, at
// a fast level of zlib's, a piece at a time, and minizip puts the deflated
// parts into the zip as they are. The parts of a workbook are its sheets, so
// a workbook of nine sheets deflates on nine cores instead of one, and a
// sheet of a million rows is never held whole in memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netdesk::package {

// What a part's maker writes into: text appended to `text`, then spill()
// now and then (after each row), which deflates it once enough has gathered.
class Stream {
 public:
  Stream();
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  std::string text;
  void spill() {
    if (text.size() >= kPiece) deflate_text(false);
  }

  struct Deflated {
    std::string bytes;  // raw deflate, no zlib header
    unsigned long crc = 0;
    std::size_t size = 0;  // of the text before deflating
  };
  // The whole part, deflated; the stream is done with.
  Deflated finish();

 private:
  static constexpr std::size_t kPiece = 1 << 20;
  void deflate_text(bool last);
  struct State;
  std::unique_ptr<State> state_;
};

struct Part {
  std::string name;         // "xl/worksheets/sheet1.xml"
  std::size_t weight = 0;   // about its size: the heaviest parts are started first
  std::function<void(Stream&)> make;
};

// The zip `file` of `parts` in their order. A maker's exception is the
// write's; minizip's and zlib's failures are told as a Refusal naming
// `shown`, the file as the user named it ("Не удалось записать книгу …").
void write(const std::filesystem::path& file, const std::filesystem::path& shown, const std::vector<Part>& parts);

}  // namespace netdesk::package
