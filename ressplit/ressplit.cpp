// A ressplit run: the header integers of TALVO.WK1, the dispatch of every
// report line by its block keyword, the work files with their line layouts,
// the closing line of talvo.wrk, the pipe-list copy and the final close.
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"
#include "dosrt/scan.hpp"
#include "workfiles/columns.hpp"
#include "workfiles/layout.hpp"
#include "lines.hpp"
#include "ressplit.hpp"
#include "trubcopy.hpp"

namespace ressplit {

namespace {

using namespace dosrt::literals;

// ressplit opens the node work file by this name; names match without regard to case.
constexpr std::string_view kTalvoWk1 = "talvo.wk1";
using workfiles::kConsumerFile;
using workfiles::kGeneralFile;
using workfiles::kReportFile;
using workfiles::kSectionResultFile;
using workfiles::kSourceFile;

using workfiles::kConsumerFields;
using workfiles::kCountColumn;
using workfiles::kSectionResultFields;
using workfiles::kSectionResultFieldsWithSeven;
using workfiles::kSourceFields;
using workfiles::kSummaryFields;
constexpr std::string_view kSep = workfiles::kSeparator;

// Every field is a part of one line, so a built line has a fixed upper bound;
// its buffer is sized for it once and never cuts or grows.
constexpr std::size_t kNumberMax = 24;  // a count or header integer in decimal
constexpr std::size_t bound(std::size_t fields) { return fields * (kLineMax + kSep.size()); }
constexpr std::size_t kPotrMax = bound(kConsumerFields.size());
constexpr std::size_t kUchMax = bound(kSectionResultFieldsWithSeven.size());
constexpr std::size_t kSummaryMax = bound(kSummaryFields.size());
constexpr std::size_t kClosingMax = kSummaryMax + 4 * (kNumberMax + kSep.size());

// A work-file line being built, in a buffer sized once for the longest line
// of its kind.
template <std::size_t N>
class BuiltLine {
 public:
  void clear() { size_ = 0; }
  BuiltLine& operator+=(std::string_view text) {
    if (text.size() > N - size_) throw std::length_error("work-file line beyond its bound");
    if (!text.empty()) std::memcpy(buf_.data() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  void pop_back() {
    if (size_ > 0) --size_;
  }
  std::string_view text() const { return {buf_.data(), size_}; }

 private:
  std::array<char, N> buf_;  // only the first size_ are ever read
  std::size_t size_ = 0;
};

// Text put down from `to` on, at a room the stream made large enough for the
// line.
struct InPlace {
  char* to;
  InPlace& operator+=(std::string_view text) {
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    to += text.size();
    return *this;
  }
};

// Appends the fields of `line` with the given numbers, two blanks between them.
template <typename Line>
void join(Line& to, const Fields& fields, std::span<const int> numbers) {
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    if (k > 0) to += kSep;
    to += fields[numbers[k]];
  }
}

class Run {
 public:
  explicit Run(dosrt::Runtime& rt) : rt_(rt) { obsline_.reserve(kClosingMax); }
  int main();

 private:
  using Handler = void (Run::*)(const Fields& fields);
  struct Block {
    std::string_view keyword;  // the single quotes belong to it
    Handler handle;
    int first_field, last_field;  // the fields the handler takes
    bool in_place;  // lines of this kind may be handled without their line end
  };
  static Block block(workfiles::Block kind, Handler handle, bool in_place);
  static const std::array<Block, 4> blocknames;

  [[noreturn]] void fail(std::string_view message, int status) {
    rt_.print_err(message);
    rt_.exit(status);
  }
  dosrt::Stream* create(std::string_view name, std::string_view message);
  void read_header();
  void open_files();
  static const Block* block_of(std::string_view line);
  void dispatch(std::string_view line, const Block* block);
  bool dispatch(const dosrt::TextLine& line);
  void split_report();
  void node(const Fields& fields);
  void section(const Fields& fields);
  void source(const Fields& fields);
  void general(const Fields& fields);
  template <std::size_t N>
  void write_fields(dosrt::Stream& out, std::string_view name, const Fields& fields, std::span<const int> numbers,
                    std::string_view tail, BuiltLine<N>& line);
  void write_closing_line();
  std::optional<int> close_files();

  dosrt::Runtime& rt_;
  LineBuffer line_{};  // the header line of TALVO.WK1
  dosrt::TextLine report_line_;
  dosrt::Stream* razbor_ = nullptr;
  dosrt::Stream* talvo_ = nullptr;
  dosrt::Stream* potr_ = nullptr;
  dosrt::Stream* uch_ = nullptr;
  dosrt::Stream* istk_ = nullptr;
  std::int16_t hdr2_ = 0;  // a header line without these integers leaves them 0
  std::int16_t hdr3_ = 0;
  long nuch_ = 0, nistk_ = 0, npotr_ = 0;
  BuiltLine<kPotrMax> potrline_;
  BuiltLine<kUchMax + kSep.size()> uchline_;  // a uch.wrk line or an istk.wrk line
  BuiltLine<kSummaryMax> summary_;  // fields 18 to 22 of the last general-data block; empty before one
  std::string obsline_;  // the closing line of talvo.wrk
};

Run::Block Run::block(workfiles::Block kind, Handler handle, bool in_place) {
  const workfiles::BlockLayout& b = workfiles::layout_of(kind);
  return {b.keyword, handle, b.first_field, b.last_field, in_place};
}

// In the order of workfiles::kBlocks, in which they are tested.
const std::array<Run::Block, 4> Run::blocknames = {{
    block(workfiles::Block::Node, &Run::node, true),
    block(workfiles::Block::Section, &Run::section, true),
    block(workfiles::Block::Source, &Run::source, true),
    block(workfiles::Block::General, &Run::general, false),  // drops field 22's last character, the line end
}};

// The header line of TALVO.WK1 is converted with "%d%d%d" from its beginning.
// Its first integer, the node count, lands in hdr3 and is replaced by the
// third; a header line that holds only two integers therefore leaves the node
// count in hdr3. Once schemgeo has written its reals behind the node count, the
// second conversion takes the whole part of the first real and the third stops
// at its decimal point.
void Run::read_header() {
  dosrt::Stream* wk1 = rt_.open(kTalvoWk1, dosrt::Mode::Read);
  if (wk1 == nullptr) fail("Файл TALVO.WK1 не найден\n"_cp866, kExitNoFile);
  const std::string_view header = readstr(rt_, line_, *wk1);
  // A value beyond 16 bits would come out wrapped; it is refused before any
  // work file is touched.
  if (workfiles::scan_header_integers(header, hdr2_, hdr3_).out_of_range)
    fail("Число вне диапазона в заголовке TALVO.WK1\n"_cp866, kExitIoFailure);
}

dosrt::Stream* Run::create(std::string_view name, std::string_view message) {
  dosrt::Stream* s = rt_.open(name, dosrt::Mode::Write);
  if (s == nullptr) fail(message, kExitNoFile);
  return s;
}

void Run::open_files() {
  razbor_ = rt_.open(kReportFile, dosrt::Mode::Read);
  if (razbor_ == nullptr) fail("Файл razbor.txt не найден\n"_cp866, kExitNoFile);
  talvo_ = create(kGeneralFile, "Не могу открыть файл talvo.wrk\n"_cp866);
  potr_ = create(kConsumerFile, "Не могу открыть файл potr.wrk\n"_cp866);
  uch_ = create(kSectionResultFile, "Не могу открыть файл uch.wrk\n"_cp866);
  istk_ = create(kSourceFile, "Не могу открыть файл istk.wrk\n"_cp866);
}

// The block whose keyword begins the line, tested in table order; nullptr
// for a line that begins with none.
const Run::Block* Run::block_of(std::string_view line) {
  for (const Block& block : blocknames)
    if (line.starts_with(block.keyword)) return &block;
  return nullptr;
}

void Run::dispatch(std::string_view line, const Block* block) {
  if (block != nullptr) {
    (this->*block->handle)(Fields(line, block->last_field));
    return;
  }
  // The line keeps its line end, so the message ends where the line does.
  rt_.print_err("Неопознанное имя блока \n"_cp866);
  rt_.print_err(line);
}

// A report line is handled without its line end when that changes none of
// the fields its block takes (none of them runs to the end of the line); any
// other is handled with it, as read. A NUL ends the text before the line end
// anyway. False when the line cannot be read with its end.
bool Run::dispatch(const dosrt::TextLine& line) {
  const std::string_view text = line.text();
  if (line.before_nul() < text.size()) {
    const std::string_view cut = text.substr(0, line.before_nul());
    dispatch(cut, block_of(cut));
    return true;
  }
  const Block* const block = block_of(text);
  if (block != nullptr && block->in_place) {  // an unknown block's message shows the line end
    const Fields fields(text, block->last_field);
    if (fields.same_with_line_end(block->first_field, block->last_field)) {
      (this->*block->handle)(fields);
      return true;
    }
  }
  const auto whole = razbor_->with_line_end(line);
  if (!whole) return false;
  dispatch(*whole, block);  // it begins as the text does, with the same block
  return true;
}

void Run::split_report() {
  while (razbor_->next_line(kLineLimit, report_line_) && dispatch(report_line_)) {
  }
  // A read error is not the end of the report: the blocks behind it would be
  // missing from complete-looking work files.
  if (razbor_->read_error() || !razbor_->at_eof())
    fail("Не могу прочитать файл razbor.txt\n"_cp866, kExitIoFailure);
}

// A node is a consumer when its field 9 reads as a non-zero number; the text
// of the field is written as it stands in the report.
void Run::node(const Fields& fields) {
  if (dosrt::decimal_prefix_is_zero(fields[9])) return;
  ++npotr_;
  write_fields(*potr_, kConsumerFile, fields, kConsumerFields, "", potrline_);
}

// Field 7 leads the line only when the header's hdr2 asks for it (2 or more).
void Run::section(const Fields& fields) {
  ++nuch_;
  if (hdr2_ > 1) {
    write_fields(*uch_, kSectionResultFile, fields, kSectionResultFieldsWithSeven, kSep, uchline_);
  } else {
    write_fields(*uch_, kSectionResultFile, fields, kSectionResultFields, kSep, uchline_);
  }
}

void Run::source(const Fields& fields) {
  ++nistk_;
  write_fields(*istk_, kSourceFile, fields, kSourceFields, "", uchline_);
}

// Writes the fields with the given numbers, two blanks apart, and `tail` as one
// line of a work file. A line whose fields cannot hold its line end (none of
// them then holds an LF) is built where it goes; any other goes through
// `line`, sized for the longest, and has its LFs written as CR LF.
template <std::size_t N>
void Run::write_fields(dosrt::Stream& out, std::string_view name, const Fields& fields,
                       std::span<const int> numbers, std::string_view tail, BuiltLine<N>& line) {
  if (!fields.holds_lf()) {
    const bool built = out.build_line(N, [&](char* to) {
      InPlace put{to};
      join(put, fields, numbers);
      put += tail;
      return static_cast<std::size_t>(put.to - to);
    });
    if (!built) write_failed(rt_, name);
    return;
  }
  line.clear();
  join(line, fields, numbers);
  line += tail;
  writestr(rt_, line.text(), out, name);
}

// Fields 11 to 17 go out at once, a line each; fields 18 to 22 wait for the
// closing line, where a later general-data block replaces them. The last
// character behind field 22 is the line end that a plain last field carries,
// and it is dropped whatever it is.
void Run::general(const Fields& fields) {
  for (int n = workfiles::kFirstGeneralLine; n <= workfiles::kLastGeneralLine; ++n) writestr(rt_, fields[n], *talvo_, kGeneralFile);
  summary_.clear();
  join(summary_, fields, kSummaryFields);
  summary_.pop_back();
  summary_ += kSep;
}

// The section count, left-aligned in nine columns, the summary fields of the
// last general-data block (none when the report had no such block), then the
// counts of sources and consumers and the two header integers.
void Run::write_closing_line() {
  obsline_.clear();
  obsline_ += dosrt::format_int(nuch_, 0);
  if (obsline_.size() < kCountColumn) obsline_.append(kCountColumn - obsline_.size(), ' ');
  obsline_ += summary_.text();
  for (const long value : {nistk_, npotr_, static_cast<long>(hdr2_)})
    obsline_.append(dosrt::format_int(value, 0)).append(kSep);
  obsline_ += dosrt::format_int(hdr3_, 0);
  writestr(rt_, obsline_, *talvo_, kGeneralFile);
}

// What was written only reaches the files here, for the most part: a file that
// does not take it has lost lines, and is reported as a failed line write.
std::optional<int> Run::close_files() {
  const dosrt::CloseAllResult closed = rt_.close_all();
  bool lost = false;
  for (const std::string& name : closed.failed) {
    if (name == kTalvoWk1 || name == kReportFile) continue;  // read only, nothing to lose
    report_write_failure(rt_, name);
    lost = true;
  }
  if (lost) return std::nullopt;
  return closed.closed;
}

int Run::main() {
  read_header();
  open_files();
  split_report();
  write_closing_line();
  if (!trubcopy(rt_)) return close_files() ? kExitNoFile : kExitIoFailure;
  return close_files().value_or(kExitIoFailure);
}

}  // namespace

int run(dosrt::Runtime& rt) {
  return rt.run([&rt] { return Run(rt).main(); });
}

}  // namespace ressplit
