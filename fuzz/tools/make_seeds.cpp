// Assembles the seed corpora of the fuzz targets from the work files the
// repository already holds (tests/cases, tests/fixtures, examples): every
// directory with TALVO.WK1 or TALVO.WK2 gives schemgeo inputs, every one with
// razbor.txt or trub.wrk gives ressplit inputs, and their files and lines give
// the inputs of the stream, conversion and field targets.
//
//   fuzz-make-seeds REPO_ROOT OUT_DIR    writes OUT_DIR/<target>/<name>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input.hpp"
#include "textmode.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of one directory by their lower-case names.
using Files = std::map<std::string, std::string>;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::map<fs::path, Files> directories(const fs::path& root) {
  std::map<fs::path, Files> dirs;
  for (const char* top : {"tests/cases", "tests/fixtures", "examples"}) {
    std::error_code ec;
    if (!fs::is_directory(root / top, ec)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top))
      if (entry.is_regular_file())
        dirs[entry.path().parent_path()][lower(entry.path().filename().string())] = read_bytes(entry.path());
  }
  return dirs;
}

class Corpus {
 public:
  explicit Corpus(fs::path out) : out_(std::move(out)) {}
  void add(const std::string& target, const std::string& name, std::string_view bytes) {
    fs::create_directories(out_ / target);
    std::ofstream(out_ / target / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ++count_[target];
  }
  void report() const {
    for (const auto& [target, n] : count_) std::printf("%s: %d seeds\n", target.c_str(), n);
  }

 private:
  fs::path out_;
  std::map<std::string, int> count_;
};

std::optional<std::string> get(const Files& files, const std::string& name) {
  const auto it = files.find(name);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

// Operations of the stream target (pairs of operation and argument): read
// every line, read in small pieces and characters, and rewrite columns in
// place the way schemgeo does.
std::vector<std::string> stream_programs() {
  std::string lines, pieces, rewrite;
  for (int k = 0; k < 40; ++k) lines += std::string{'\0', static_cast<char>(130)};
  for (int k = 0; k < 40; ++k) pieces += std::string{'\1', '\5', '\2', '\0'};
  for (int k = 0; k < 12; ++k) {
    rewrite += std::string{'\x09', '\0'};                         // remember the line start
    rewrite += std::string{'\0', static_cast<char>(130)};         // read the line
    rewrite += std::string{'\x04', static_cast<char>(255)};       // back to a remembered start
    rewrite += std::string{'\x05', static_cast<char>(128 + 26)};  // into the columns
    rewrite += std::string{'\x07', '\x07'} + "  12.50";
    rewrite += std::string{'\x08', '\0'};  // flush
  }
  return {lines, pieces, rewrite};
}

void file_seeds(Corpus& c, const std::string& slug, const Files& files) {
  const auto programs = stream_programs();
  for (const auto& [name, bytes] : files) {
    if (name.starts_with("_")) continue;
    for (std::size_t k = 0; k < programs.size(); ++k)
      for (const std::uint8_t window : {std::uint8_t{0}, std::uint8_t{16}})
        c.add("gets", slug + "-" + name + "-" + std::to_string(k) + "-w" + std::to_string(window),
              fuzzkit::join_input(window, {programs[k], bytes}));
  }
}

void line_seeds(Corpus& c, const std::string& slug, const Files& files) {
  int n = 0;
  auto add_scan = [&](std::uint8_t pattern, std::string_view text) {
    c.add("scan", slug + "-" + std::to_string(n++), std::string(1, static_cast<char>(pattern)) + std::string(text));
  };
  if (const auto wk1 = get(files, "talvo.wk1")) {
    const auto lines = fuzzkit::text_lines(*wk1, 120, 100);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k == 0) {
        add_scan(2, lines[k].text);
        add_scan(3, lines[k].text);
      } else {
        add_scan(0, lines[k].text);
      }
    }
  }
  if (const auto wk2 = get(files, "talvo.wk2"))
    for (const auto& line : fuzzkit::text_lines(*wk2, 130, 130))
      if (line.text.size() > 1) add_scan(1, std::string_view(line.text).substr(1));
  if (const auto razbor = get(files, "razbor.txt"))
    for (const auto& line : fuzzkit::text_lines(*razbor, 140, 140))
      for (const int field : {0, 7, 8, 9, 10, 17, 21})
        c.add("getfield", slug + "-" + std::to_string(n++), std::string(1, static_cast<char>(field)) + line.text);
}

void program_seeds(Corpus& c, const std::string& slug, const Files& files) {
  // Default window; a 16-byte window; a one-byte window with lower-case names.
  constexpr std::uint8_t kOptions[] = {0, 5, 8 | 1};
  const auto wk1 = get(files, "talvo.wk1"), wk2 = get(files, "talvo.wk2");
  if (wk1 || wk2)
    for (const std::uint8_t o : kOptions)
      c.add("schemgeo", slug + "-" + std::to_string(o), fuzzkit::join_input(o, {wk1.value_or(""), wk2.value_or("")}));
  const auto razbor = get(files, "razbor.txt"), trub = get(files, "trub.wrk");
  if (razbor || trub)
    for (const std::uint8_t o : kOptions)
      c.add("ressplit", slug + "-" + std::to_string(o),
            fuzzkit::join_input(o, {wk1.value_or(""), razbor.value_or(""), trub.value_or("")}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s REPO_ROOT OUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  Corpus corpus(argv[2]);
  for (const auto& [dir, files] : directories(root)) {
    std::string slug = fs::relative(dir, root).generic_string();
    for (char& ch : slug)
      if (ch == '/') ch = '_';
    file_seeds(corpus, slug, files);
    line_seeds(corpus, slug, files);
    program_seeds(corpus, slug, files);
  }
  corpus.report();
  return 0;
}
