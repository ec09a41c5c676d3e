// The CSV dataset: the files and columns other tools rely on, quoting where a
// field needs it, numbers with a decimal point, references that resolve, and
// the same bytes for a seed on every platform.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "netgen/city.hpp"
#include "netgen/csv.hpp"

namespace {

using Row = std::vector<std::string>;

// RFC 4180 reading, rows ended by LF: enough to check what the writer made.
std::vector<Row> parse(const std::string& text) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (ch == '"') quoted = false;
      else field += ch;
    } else if (ch == '"') {
      quoted = any = true;
    } else if (ch == ',') {
      row.push_back(field), field.clear();
    } else if (ch == '\n') {
      row.push_back(field), field.clear();
      rows.push_back(row), row.clear();
    } else {
      field += ch;
    }
  }
  EXPECT_FALSE(quoted) << "an unclosed quote";
  EXPECT_TRUE(field.empty() && row.empty()) << "the last row has no line end";
  return rows;
}

std::map<std::string, std::vector<Row>> tables(const netgen::City& c) {
  std::map<std::string, std::vector<Row>> out;
  for (const netgen::CsvFile& f : netgen::city_csv(c)) out[f.name] = parse(f.text);
  return out;
}

std::uint64_t fnv1a(const std::string& bytes, std::uint64_t h = 14695981039346656037ULL) {
  for (unsigned char ch : bytes) h = (h ^ ch) * 1099511628211ULL;
  return h;
}

std::uint64_t checksum(const netgen::City& c) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const netgen::CsvFile& f : netgen::city_csv(c)) h = fnv1a(f.name + '\n' + f.text, h);
  return h;
}

TEST(CsvField, QuotesOnlyWhatNeedsItAndDoublesQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"ул. Садовая 12", "ул. Садовая 12"},
      {"Жилой дом, ул. Садовая 12", "\"Жилой дом, ул. Садовая 12\""},
      {"котельная \"Юг\"", "\"котельная \"\"Юг\"\"\""},
      {"две\nстроки", "\"две\nстроки\""},
      {"cr\rhere", "\"cr\rhere\""},
  };
  for (const auto& k : cases) EXPECT_EQ(netgen::csv_field(k.in), k.out) << k.in;
}

TEST(CsvFiles, EachFileHasItsHeaderAndEveryRowItsColumns) {
  const auto t = tables(netgen::generate_city({1500, 3, netgen::Category::Low}));
  const std::map<std::string, Row> headers = {
      {"general.csv", {"name", "category", "density_kg_m3", "viscosity_m2_s", "local_loss_percent", "min_pressure_kpa",
                        "velocity_low_m_s", "velocity_medium_m_s", "velocity_high_m_s", "crs"}},
      {"pipes.csv", {"type", "name", "outer_mm", "wall_mm", "roughness_mm"}},
      {"districts.csv", {"number", "name"}},
      {"nodes.csv", {"number", "x", "y", "name"}},
      {"sections.csv", {"number", "node1", "node2", "length_m", "pipe_type", "district"}},
      {"sources.csv", {"node", "pressure_kpa", "name", "non_return"}},
      {"consumers.csv", {"number", "node", "load_m3_h", "name"}},
  };
  ASSERT_EQ(t.size(), headers.size());
  for (const auto& [name, header] : headers) {
    ASSERT_TRUE(t.count(name)) << name;
    const auto& rows = t.at(name);
    ASSERT_GE(rows.size(), 2u) << name;
    EXPECT_EQ(rows[0], header) << name;
    for (std::size_t r = 1; r < rows.size(); ++r) ASSERT_EQ(rows[r].size(), header.size()) << name << " row " << r;
  }
  EXPECT_EQ(t.at("general.csv").size(), 2u);
  EXPECT_EQ(t.at("general.csv")[1][1], "low");
}

// Integers as integers, reals with a decimal point and no exponent or
// thousands separator, whatever the locale.
TEST(CsvFiles, NumbersAreWrittenAsOtherToolsReadThem) {
  const auto t = tables(netgen::generate_city({800, 9, netgen::Category::Medium}));
  const auto integer = [](const std::string& s) {
    std::size_t i = s[0] == '-' ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
  };
  const auto real = [&](const std::string& s) {
    const std::size_t dot = s.find('.');
    return dot != std::string::npos && dot > 0 && integer(s.substr(0, dot)) &&
           dot + 1 < s.size() && s.find_first_not_of("0123456789", dot + 1) == std::string::npos;
  };
  const struct {
    const char* file;
    std::vector<std::size_t> integers, reals;
  } cases[] = {
      {"general.csv", {}, {2, 3, 4, 5}},       {"pipes.csv", {0}, {2, 3, 4}},
      {"districts.csv", {0}, {}},              {"nodes.csv", {0, 1, 2}, {}},
      {"sections.csv", {0, 1, 2, 4, 5}, {3}},  {"sources.csv", {0}, {1}},
      {"consumers.csv", {0, 1}, {2}},
  };
  for (const auto& k : cases) {
    const auto& rows = t.at(k.file);
    for (std::size_t r = 1; r < rows.size(); ++r) {
      for (std::size_t col : k.integers) ASSERT_TRUE(integer(rows[r][col])) << k.file << ":" << r << " " << rows[r][col];
      for (std::size_t col : k.reals) ASSERT_TRUE(real(rows[r][col])) << k.file << ":" << r << " " << rows[r][col];
    }
  }
}

TEST(CsvFiles, EveryReferenceNamesARecordOfItsTable) {
  const auto t = tables(netgen::generate_city({2500, 4, netgen::Category::Low}));
  const auto keys = [&](const char* file) {
    std::set<std::string> out;
    const auto& rows = t.at(file);
    for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_TRUE(out.insert(rows[r][0]).second) << file << " " << rows[r][0];
    return out;
  };
  const auto nodes = keys("nodes.csv"), pipes = keys("pipes.csv"), districts = keys("districts.csv");
  keys("sections.csv");
  keys("consumers.csv");
  const auto& sections = t.at("sections.csv");
  for (std::size_t r = 1; r < sections.size(); ++r) {
    ASSERT_TRUE(nodes.count(sections[r][1]) && nodes.count(sections[r][2])) << r;
    ASSERT_TRUE(pipes.count(sections[r][4])) << r;
    ASSERT_TRUE(districts.count(sections[r][5])) << r;
  }
  for (const char* file : {"sources.csv", "consumers.csv"}) {
    const auto& rows = t.at(file);
    const std::size_t col = std::string(file) == "sources.csv" ? 0 : 1;
    for (std::size_t r = 1; r < rows.size(); ++r) ASSERT_TRUE(nodes.count(rows[r][col])) << file << " " << r;
  }
}

// The bytes for a seed are fixed: a change of these sums makes every test
// network and benchmark figure made before incomparable, and a platform
// that gives other sums does not make the same networks. (The sums last
// changed when the general data gained their coordinate reference system,
// crs, after the velocity limits and the sources' check valve: new columns,
// left empty; the networks themselves stayed the same.)
TEST(CsvDeterminism, ASeedGivesTheSameBytesEverywhere) {
  const struct {
    netgen::CityOptions options;
    std::uint64_t sum;
  } cases[] = {
      {{3000, 1, netgen::Category::Low}, 0x779c632d36af2667ULL},
      {{1200, 77, netgen::Category::High}, 0x4dfdadeff1ef7d6bULL},
  };
  for (const auto& k : cases) {
    const std::uint64_t first = checksum(netgen::generate_city(k.options));
    EXPECT_EQ(first, checksum(netgen::generate_city(k.options)));
    EXPECT_EQ(first, k.sum) << std::hex << first;
  }
  EXPECT_NE(checksum(netgen::generate_city({3000, 1, netgen::Category::Low})),
            checksum(netgen::generate_city({3000, 2, netgen::Category::Low})));
}

}  // namespace
