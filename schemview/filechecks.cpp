/*
 * Looks at the node file and the section file as raw bytes and reports what would make the
 * programs misread them. For each name, check_files first reports directory entries that differ
 * only in case, then loads the file that resolve_name picks and passes its bytes to check_bytes.
 * That function walks the lines once: a byte-order mark and the first tabbed lines are reported on
 * the spot, while the rest is counted and summed up after the loop. Findings are appended to one
 * list in that order.
 */
#include "filechecks.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dosrt/filename.hpp"
#include "dosrt/stream.hpp"
#include "network.hpp"
#include "words.hpp"

namespace schemview {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostTabLines = 10;  // reported one by one; the rest counted

// Whether the line holds Cyrillic letters as UTF-8 writes them (a lead byte
// 0xD0 or 0xD1 and a continuation byte) and is valid UTF-8 throughout.
bool utf8_cyrillic(std::string_view line) {
  // Stays false for plain ASCII and for an empty line, which are the same in both encodings and
  // need no finding.
  bool cyrillic = false;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    // Sequence length from the lead byte, 0 for a byte that cannot lead. UTF-8 "Я" is D0 AF, so n
    // is 2 and the line counts as Cyrillic; CP866 "А" is the single byte 80, which gives 0 and
    // rejects the line.
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // Leads C0 and C1 could only encode ASCII in two bytes, which UTF-8 forbids; the last test
    // stops a sequence cut off by the line's end before its bytes are read.
    if (n == 0 || (n == 2 && b < 0xC2) || i + n > line.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    cyrillic = cyrillic || b == 0xD0 || b == 0xD1;
    i += n;
  }
  return cyrillic;
}

// Each line as the programs' text-mode reader takes it (the file ends at its
// first Ctrl-Z), looked at in its bytes as they stand in the file.
void check_bytes(std::string_view file, std::string& bytes, std::vector<Finding>& out) {
  dosrt::Stream reader(std::string(file), dosrt::RawFile::in_memory(bytes), dosrt::Mode::Read, nullptr,
                       dosrt::kDefaultWindow);
  const std::size_t no_cut = bytes.size() + 2;  // no line is longer than the file
  dosrt::TextLine read;
  // Each counter is paired with the line where its kind first occurred, so that one finding can
  // give both the place and the total.
  std::size_t line = 0, lf_only = 0, first_lf_only = 0, utf8 = 0, first_utf8 = 0, tabbed = 0, first_uncounted = 0;
  while (reader.next_line(no_cut, read)) {
    ++line;
    // Cut from the file's own bytes up to the start of the next line, so the line end is still
    // there to be examined.
    std::string_view text = std::string_view(bytes).substr(static_cast<std::size_t>(read.start()),
                                                           static_cast<std::size_t>(read.next() - read.start()));
    if (line == 1 && text.starts_with("\xEF\xBB\xBF"))
      out.push_back({file, 1, "файл начинается с метки порядка байтов UTF-8: рабочие файлы должны быть в CP866 "
                              "(кириллица DOS) без неё; сохраните файл в CP866"});
    if (text.ends_with('\n')) {
      text.remove_suffix(1);
      // A last line without any line end does not get here and is not counted. The post-increment
      // is zero only for the first such line, which records its number.
      if ((text.empty() || text.back() != '\r') && lf_only++ == 0) first_lf_only = line;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (utf8_cyrillic(text) && utf8++ == 0) first_utf8 = line;
    const std::size_t tab = text.find('\t');
    // True at the eleventh tabbed line, after ten have had their own finding. The increment must
    // precede the next test, which reads the new count. With 13 tabbed lines the summary stands at
    // the eleventh and names 2 more after it.
    if (tab != std::string_view::npos && tabbed++ == kMostTabLines) first_uncounted = line;
    if (tab != std::string_view::npos && tabbed <= kMostTabLines)
      out.push_back({file, line, "табуляция в байте " + std::to_string(tab) +
                                     ": программы читают фиксированные столбцы и считают табуляцию одним байтом, "
                                     "так что всё, что за ней, стоит не в тех столбцах, где кажется; замените каждую "
                                     "табуляцию пробелами"});
  }
  if (tabbed > kMostTabLines)
    out.push_back({file, first_uncounted, "табуляции есть и в этой строке, и ещё в " + std::to_string(tabbed - kMostTabLines - 1) +
                                              (tabbed - kMostTabLines - 1 == 1 ? " строке" : " строках") + " после неё"});
  if (utf8 > 0)
    out.push_back({file, first_utf8, "текст в UTF-8 (таких строк в файле: " + std::to_string(utf8) +
                                         "): рабочие файлы должны быть в CP866 (кириллица DOS); перекодируйте файл, "
                                         "например iconv -f UTF-8 -t CP866"});
  if (lf_only > 0)
    out.push_back({file, first_lf_only, "строка кончается одним LF (таких строк в файле: " + std::to_string(lf_only) +
                                            "): schemgeo считает конец строки за два байта и записал бы свои столбцы "
                                            "не туда; замените концы строк на CR LF, например unix2dos"});
}

// The names in `dir` that equal `name` but for case, sorted.
std::vector<std::string> twins(const fs::path& dir, std::string_view name) {
  std::vector<std::string> found;
  // With an error code, a directory that is missing or can't be read ends the loop instead of
  // throwing, and the names found so far are returned.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = dosrt::utf8_of(it->path().filename());
    if (dosrt::equal_ignoring_case(entry, name)) found.push_back(entry);
  }
  // Directory order is unspecified; sorting keeps the message the same from run to run.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

std::vector<Finding> check_files(const fs::path& dir) {
  std::vector<Finding> out;
  for (const std::string_view name : {kNodeFile, kSectionFile}) {
    // An empty path means the current directory, but a directory iterator can't open an empty
    // path, so it is given "." instead.
    const auto names = twins(dir.empty() ? fs::path(".") : dir, name);
    const fs::path taken = dosrt::resolve_name(dir, name);
    if (names.size() > 1) {
      std::string all;
      for (const auto& n : names) all += (all.empty() ? "" : ", ") + n;
      out.push_back({name, 0, "в каталоге есть " + all + " — имена, которые различаются только регистром: schemview "
                              "и schemgeo читают " + dosrt::utf8_of(taken.filename()) +
                              ", но в системе, не различающей регистр (DOS, Windows), может быть только один из них; "
                              "удалите или переименуйте остальные"});
    }
    // Binary mode keeps CR, LF and Ctrl-Z as they stand, which the line-end check relies on. A
    // file that can't be opened is passed over without a finding here.
    std::ifstream in(taken, std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check_bytes(name, bytes, out);
  }
  return out;
}

}  // namespace schemview
