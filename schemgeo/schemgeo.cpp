// The frame of a schemgeo run: its phases in order, the work files and where
// each is read and written, and the one diagnostic path.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dosrt/cp866.hpp"
#include "schemgeo.hpp"
#include "geometry.hpp"
#include "workfiles/columns.hpp"
#include "workfiles/layout.hpp"

namespace schemgeo {

using namespace dosrt::literals;
using dosrt::Stream;
using dosrt::Whence;
using namespace workfiles;

int prt(dosrt::Runtime& rt, std::string_view msg, std::string_view add) {
  std::string line = " ";
  line.append(msg).append(" ").append(add).append("\n");
  rt.print_out(line);
  return 0;
}

void err(dosrt::Runtime& rt, int n, std::string_view t) {
  static constexpr std::array<std::string_view, 5> kMessages = {
      "Синтаксическая ошибка в команде:"_cp866, "Ошибка "_cp866, "Не открывается файл "_cp866,
      "Не читается файл "_cp866, "Ошибка при позизионировании "_cp866,
  };
  if (n >= 0 && n < static_cast<int>(kMessages.size())) prt(rt, kMessages[static_cast<std::size_t>(n)], t);
  rt.exit(kExitFailed);
}

namespace {

constexpr std::string_view kWk1 = kNodeFile;
constexpr std::string_view kWk2 = kSectionFile;

// Texts for code 1 ("Ошибка") beyond the old program's own.
constexpr auto kNoMemory = "Нет памяти"_cp866;
constexpr auto kMissingNode = " Отсутствуют координаты узла"_cp866;
constexpr auto kNoCount = "нет числа узлов в заголовке TALVO.WK1"_cp866;
constexpr auto kHeaderTooLong = "заголовок TALVO.WK1 длиннее 98 символов"_cp866;

std::string where(std::size_t line, std::string_view file) {
  return std::string("в строке "_cp866) + std::to_string(line) + std::string(" файла "_cp866) +
         std::string(file);
}

// "строка 5 файла TALVO.WK1 длиннее 98 символов"
std::string too_long(std::size_t line, std::string_view file, std::size_t most) {
  return std::string("строка "_cp866) + std::to_string(line) + std::string(" файла "_cp866) + std::string(file) +
         std::string(" длиннее "_cp866) + std::to_string(most) + std::string(" символов"_cp866);
}

// The characters of a line before its line end, counted in the file: a CR
// dropped in reading still counts; a line that ends in an LF loses that LF
// and, when reading dropped any CR, one byte more for the CR of a CR LF (a
// lone CR in a line that ends in a bare LF is so taken for one).
std::int64_t text_bytes(const dosrt::TextLine& line) {
  const std::int64_t raw = line.next() - line.start();
  if (!line.ends_with_lf()) return raw;
  return raw - 1 - (line.dropped_crs() > 0 ? 1 : 0);
}

// Whether reading dropped a CR, other than that of a CR LF line end, in front
// of character `from`. A line that ends before `from` is front all through:
// every CR it dropped, but for one before its LF, counts.
bool cr_in_front(const dosrt::TextLine& line, std::size_t from) {
  if (line.ends_with_lf() && line.text().size() < from) return line.dropped_crs() > 1;
  return line.first_lone_cr() < from;
}

class Run {
 public:
  explicit Run(dosrt::Runtime& rt) : rt_(rt) {}
  int main();

 private:
  [[noreturn]] void fail(std::string_view text) { err(rt_, kErrGeneral, text); }
  [[noreturn]] void write_failed(std::string_view file) {
    fail(std::string("не записывается файл "_cp866) + std::string(file));
  }
  // The line as read, NUL bytes included.
  std::optional<std::string_view> read(Stream* s, std::size_t limit) { return s->gets(str_.data(), limit); }
  // A line of a work file, as one read with the limit takes it; `front` the
  // text in front of the columns that the program writes into the line.
  struct Line {
    dosrt::TextLine read;
    std::string_view front;  // NUL bytes included: the conversions end the text at the first
  };
  // False at the end of the file or on a read error. The line is filled where
  // it lies: built elsewhere and copied, its record costs more than the reading.
  static bool read_line(Stream* s, std::size_t limit, Columns columns, Line& line);
  // Whether the read limit cut the line: its rest would come as the next line.
  static bool cut(Stream* s, const Line& line, std::size_t limit) {
    return !line.read.ends_with_lf() && line.read.text().size() == limit - 1 && s->getc() != dosrt::kEof;
  }
  void require_plain(const Line& line, Columns columns, std::size_t limit, std::size_t number, std::string_view file);
  void seek(Stream* s, std::int64_t offset, Whence whence, std::string_view file);
  void put(Stream* s, const std::string& text, Columns columns, std::string_view file);
  void require_room(const Line& line, Columns columns, std::size_t number, std::string_view file);

  void read_header();
  void first_pass();
  void section_pass();
  void write_header();
  void node_pass();
  void finish();

  dosrt::Runtime& rt_;
  std::string namefile_ = std::string(kWk1);
  std::array<char, 150> str_{};
  Stream* fp1_ = nullptr;
  Stream* fp2_ = nullptr;
  std::int16_t nuzl_ = 0;
  std::optional<NodeTable> koord_;
  std::vector<std::int64_t> node_starts_{0};  // where node line n begins, as the first pass found it
  Extents extents_;
  std::string columns_;  // the text of a section line's columns
};

// The conversions read only the text in front of the columns, so that what a
// run writes can never change what it or a later run reads: a number that
// runs on into the columns is cut where they begin.
bool Run::read_line(Stream* s, std::size_t limit, Columns columns, Line& line) {
  if (!s->next_line(limit, line.read)) return false;
  line.front = line.read.text().substr(0, static_cast<std::size_t>(columns.from));
  return true;
}

// A CR that reading dropped, other than the one of the line end, is refused in
// a line that is rewritten: in front of the columns it would shift them
// against the text read, and once written over in the columns it would make
// the line a character longer, so that a line at its read limit would come in
// pieces in the next run. Behind the front it matters only there, in a line
// of the full length.
void Run::require_plain(const Line& line, Columns columns, std::size_t limit, std::size_t number,
                        std::string_view file) {
  const dosrt::TextLine& read = line.read;
  const std::size_t crs = read.dropped_crs();
  const bool lone_behind = crs > (read.ends_with_cr_lf() ? 1U : 0U) && read.text().size() + crs > limit - 2;
  if (lone_behind || cr_in_front(read, static_cast<std::size_t>(columns.from)))
    fail(std::string("лишний символ CR "_cp866) + where(number, file));
}

// Every positioning step is checked: a write after a failed one would land
// in the wrong place.
void Run::seek(Stream* s, std::int64_t offset, Whence whence, std::string_view file) {
  if (!s->seek(offset, whence)) err(rt_, kErrSeek, file);
}

void Run::put(Stream* s, const std::string& text, Columns columns, std::string_view file) {
  if (static_cast<int>(text.size()) != columns.width() || !s->write(text))
    write_failed(file);
}

// A line must hold the columns written into it before its line end.
void Run::require_room(const Line& line, Columns columns, std::size_t number, std::string_view file) {
  if (text_bytes(line.read) < columns.to)
    fail(std::string("короткая строка: нужно не меньше "_cp866) + std::to_string(columns.to) +
         std::string(" символов "_cp866) + where(number, file));
}

void Run::read_header() {
  Line header;
  if (!read_line(fp1_, kHeaderFirstLimit, kHeaderColumns, header)) err(rt_, kErrRead, kWk1);
  const auto count = scan_node_count(header.front, nuzl_);
  if (count.assigned == 0) fail(kNoCount);
  if (count.out_of_range) fail(std::string("число вне допустимого диапазона "_cp866) + where(1, kWk1));
  if (nuzl_ < 0) fail(kNoMemory);
  koord_.emplace(nuzl_);
  // The node pass reads the header again with the shorter limit of the node
  // lines; a longer header would come in pieces and shift every node write.
  if (header.read.text().size() > kWk1MaxText) fail(kHeaderTooLong);
  require_room(header, kHeaderColumns, 1, kWk1);
  require_plain(header, kHeaderColumns, kWk1Limit, 1, kWk1);
}

void Run::first_pass() {
  Line line;
  node_starts_.reserve(static_cast<std::size_t>(nuzl_) + 1);
  for (int n = 1; n <= nuzl_; ++n) {
    if (!read_line(fp1_, kWk1Limit, kNodeColumns, line)) {
      // The end of the file ends the pass; a read error would leave the rest
      // of the nodes out of a run that looks complete.
      if (fp1_->read_error()) err(rt_, kErrRead, kWk1);
      break;
    }
    if (cut(fp1_, line, kWk1Limit)) fail(too_long(n + 1, kWk1, kWk1MaxText));
    const std::int64_t start = line.read.start();
    strkoord& node = (*koord_)[n];
    if (scan_node_fields(line.front, node).out_of_range)
      fail(std::string("число вне допустимого диапазона "_cp866) + where(n + 1, kWk1));
    require_room(line, kNodeColumns, n + 1, kWk1);
    require_plain(line, kNodeColumns, kWk1Limit, n + 1, kWk1);
    extents_.take_node(node);
    node_starts_.push_back(start);
  }
  koord_->build_index();
  for (FoundNode& found : koord_->entries())
    if (found.record != 0) coordinate_text(found.node.xx, found.node.yy, found.columns);
}

void Run::section_pass() {
  SectionFields f;  // t1 and t2 start at 0, once for the whole pass
  Line line;
  for (std::size_t number = 1;; ++number) {
    if (!read_line(fp2_, kWk2Limit, kSectionColumns, line)) {
      if (fp2_->read_error()) err(rt_, kErrRead, kWk2);
      break;
    }
    // The first two characters tell; a NUL, which ends the text, is neither "*".
    if (is_section_line(line.front.substr(0, 2))) {
      // The line goes on behind its front: the byte there is borrowed.
      if (scan_section_fields(line.front, f, line.read.bytes() + line.front.size()).out_of_range)
        fail(std::string("число вне допустимого диапазона "_cp866) + where(number, kWk2));
      NodeTable& koord = *koord_;
      FoundNode* const n1 = koord.find(f.t1);
      if (n1 != nullptr) n1->node.dav = f.dav1;
      FoundNode* const n2 = koord.find(f.t2);
      if (n2 != nullptr) n2->node.dav = f.dav2;
      if (n1 == nullptr || n2 == nullptr) fail(kMissingNode);
      require_room(line, kSectionColumns, number, kWk2);
      require_plain(line, kSectionColumns, kWk2Limit, number, kWk2);
      if (!fits_real_column(f.dav1) || !fits_real_column(f.dav2))
        fail(std::string("давление не помещается в 8 позиций "_cp866) + where(number, kWk2));

      strkoord &a = n1->node, &b = n2->node;
      const auto x1 = static_cast<float>(a.xx), y1 = static_cast<float>(a.yy);
      const auto x2 = static_cast<float>(b.xx), y2 = static_cast<float>(b.yy);
      naprav(a, b, x1, y1, x2, y2);
      extents_.take_length(luch(x1, y1, x2, y2));

      const std::int16_t klass = diamgost(f.diam);
      const auto from = static_cast<std::size_t>(kSectionColumns.from);
      const auto width = static_cast<std::size_t>(kSectionColumns.width());
      bool written = false;
      if (plain_section_columns(a.xx, a.yy, b.xx, b.yy, klass)) {  // made where they go
        written = fp2_->fill_in_line(line.read, from, width,
                                     [&](char* out) { put_section_columns(out, n1->columns, n2->columns, klass); });
      } else {
        section_text(columns_, a.xx, a.yy, b.xx, b.yy, klass);
        written = columns_.size() == width && fp2_->write_in_line(line.read, from, columns_);
      }
      if (!written) write_failed(kWk2);
    }
  }
}

void Run::write_header() {
  seek(fp1_, 0, Whence::Set, kWk1);
  if (!read(fp1_, kWk1Limit)) err(rt_, kErrRead, kWk1);
  seek(fp1_, kHeaderColumns.from, Whence::Set, kWk1);
  put(fp1_, header_text(extents_), kHeaderColumns, kWk1);
  seek(fp1_, 0, Whence::Set, kWk1);
}

void Run::node_pass() {
  // Each read leaves the stream at the start of node line n: the first takes
  // the header, every later one the node line just written. The pass ends at
  // the last node line the first pass read, never past the file's end, and
  // writes at the line starts that pass checked: a lone CR overwritten in the
  // columns would otherwise let a re-read line end elsewhere.
  const int nodes = static_cast<int>(node_starts_.size()) - 1;
  for (int n = 1; read(fp1_, kWk1Limit) && n <= nodes; ++n) {
    const std::int64_t pos = node_starts_[static_cast<std::size_t>(n)];
    seek(fp1_, pos + kNodeColumns.from, Whence::Set, kWk1);
    const strkoord& node = koord_->node(n);
    put(fp1_, node_text(node.dav, free_quadrant(node.naprav)), kNodeColumns, kWk1);
    seek(fp1_, pos, Whence::Set, kWk1);
  }
  if (fp1_->read_error()) err(rt_, kErrRead, kWk1);
}

void Run::finish() {
  seek(fp1_, 0, Whence::Set, kWk1);
  Stream* fp1 = std::exchange(fp1_, nullptr);
  if (!rt_.close(fp1)) write_failed(kWk1);
  Stream* fp2 = std::exchange(fp2_, nullptr);
  if (!rt_.close(fp2)) write_failed(kWk2);
}

int Run::main() {
  fp1_ = rt_.open(namefile_, dosrt::Mode::Update);
  if (fp1_ == nullptr) err(rt_, kErrOpen, kWk1);
  read_header();
  first_pass();
  fp2_ = rt_.open(kWk2, dosrt::Mode::Update);
  if (fp2_ == nullptr) err(rt_, kErrOpen, kWk2);
  section_pass();
  write_header();
  node_pass();
  finish();
  return kExitDone;
}

}  // namespace

int run(dosrt::Runtime& rt) {
  return rt.run([&rt] { return Run(rt).main(); });
}

}  // namespace schemgeo
