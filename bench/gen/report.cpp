#include "report.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "dosrt/cp866.hpp"
#include "linebuilder.hpp"
#include "netgen/prng.hpp"

namespace talvogen {

using netgen::SplitMix64;

namespace {

using namespace dosrt::literals;

// A report line that ressplit takes whole holds at most 138 characters and its
// line end; every line written here stays within that.
constexpr std::size_t kMaxReportLine = 138;

// Node numbers named in the report, as in the node work file.
constexpr long kReportNodes = 9999;

constexpr std::array kStreets = {
    "ул. Лесная"_cp866,  "ул. Садовая"_cp866,  "ул. Школьная"_cp866, "пер. Речной"_cp866,
    "ул. Мира"_cp866,    "ул. Полевая"_cp866,  "ул. Заречная"_cp866, "пр. Победы"_cp866,
};
constexpr std::array kStates = {"норма"_cp866, "норма"_cp866, "норма"_cp866, "ниже нормы"_cp866};
constexpr std::array kMaterials = {"сталь"_cp866, "полиэтилен"_cp866, "чугун"_cp866};
constexpr std::array kDiameters = {57, 76, 89, 108, 133, 159, 219, 273, 325, 426, 530};

template <typename T, std::size_t N>
const T& pick(const std::array<T, N>& items, SplitMix64& rng) {
  return items[rng.below(N)];
}

long node(SplitMix64& rng) { return rng.between(1, kReportNodes); }

class ReportWriter {
 public:
  ReportWriter(dosrt::Runtime& rt, std::uint64_t seed) : rt_(rt), out_(rt, "razbor.txt"), rng_(seed) {}

  void write(long lines);

 private:
  void put();
  void general();
  void consumer_node(long k);
  void section(long k);
  void source(long k);
  void unrecognised(long k);

  dosrt::Runtime& rt_;
  Output out_;
  SplitMix64 rng_;
  LineBuilder line_;
};

void ReportWriter::put() {
  if (line_.size() > kMaxReportLine) {
    rt_.print_err("talvo-gen: report line too long\n");
    rt_.exit(2);
  }
  out_.put(line_);
}

// General data: fields 11 to 17 become lines of talvo.wrk, 18 to 22 its
// closing line; field 22 is plain and last, so it carries the line end.
void ReportWriter::general() {
  line_.text("'OBS'")
      .field_int(1).field_int(0).field_int(2).field("0.50").field("1.20")
      .field_int(760).field_int(15).field_int(1).field_int(0).field_int(3)
      .field_quoted("Газовая сеть посёлка"_cp866)
      .field_quoted("природный газ"_cp866)
      .field("0.73").field("36.6")
      .field_quoted("низкое"_cp866)
      .field_int(1998)
      .field_quoted("Петров И.И."_cp866)
      .field("0.300").field("0.003").field("2.00").field("1.20").field_int(15);
  put();
}

// A node: field 8 its number, field 9 its consumption (a third of the nodes
// consume nothing and give no consumer line), then the computed pressures.
void ReportWriter::consumer_node(long k) {
  const long number = k % kReportNodes + 1;
  line_.text("'USEL'").field_int(number);
  line_.text(",'").text(pick(kStreets, rng_)).text(" ").integer(rng_.between(1, 120)).text("'");
  line_.field_int(rng_.between(0, 32000)).field_int(rng_.between(0, 32000))
      .field_fixed(static_cast<double>(rng_.between(1000, 3000)) / 10.0, 1)
      .field_int(rng_.between(0, 2))
      .field_fixed(static_cast<double>(rng_.between(150, 600)) / 100.0, 2)
      .field_int(number);
  switch (rng_.below(6)) {
    case 0: line_.field("0"); break;
    case 1: line_.field("0.000"); break;
    default: line_.field_fixed(static_cast<double>(rng_.between(1, 99999)) / 1000.0, 3);
  }
  line_.field_int(rng_.between(1, 12))
      .field_fixed(static_cast<double>(rng_.between(10000, 60000)) / 10000.0, 4)
      .field_fixed(static_cast<double>(rng_.between(0, 5000)) / 10000.0, 4)
      .field_quoted(pick(kStates, rng_));
  put();
}

// A section: fields 1 to 7 (number, end nodes, length, diameter, flow, kind)
// go to uch.wrk; the material and the computed values follow.
void ReportWriter::section(long k) {
  line_.text("'UCHAST'")
      .field_int(k % 99999 + 1)
      .field_int(node(rng_))
      .field_int(node(rng_))
      .field_fixed(static_cast<double>(rng_.between(10, 99999)) / 10.0, 1)
      .field_int(pick(kDiameters, rng_))
      .field_fixed(static_cast<double>(rng_.between(1, 99999)) / 100.0, 2)
      .field_int(rng_.between(1, 3))
      .field_quoted(pick(kMaterials, rng_))
      .field_int(0)
      .field_fixed(static_cast<double>(rng_.between(1, 2500)) / 100.0, 2)
      .field_fixed(static_cast<double>(rng_.between(1, 99999)) / 10000.0, 4)
      .field_fixed(static_cast<double>(rng_.between(1, 99999)) / 100000.0, 5)
      .field_quoted(pick(kStreets, rng_));
  put();
}

// A source: fields 8 to 10 (node, pressure, capacity) go to istk.wrk.
void ReportWriter::source(long k) {
  line_.text("'ISTK'").field_int(k % 999 + 1);
  line_.text(",'").text("ГРП-"_cp866).integer(k % 999 + 1).text("'");
  line_.field_int(rng_.between(0, 32000)).field_int(rng_.between(0, 32000))
      .field_int(0).field_int(0).field_int(0)
      .field_int(node(rng_))
      .field_fixed(static_cast<double>(rng_.between(10, 60)) / 10.0, 1)
      .field_int(rng_.between(100, 20000))
      .field_int(0);
  put();
}

// Page marks and blank lines, which ressplit reports as unknown blocks.
void ReportWriter::unrecognised(long k) {
  if (rng_.below(2) == 0) line_.text("Лист "_cp866).integer(k);
  put();
}

void ReportWriter::write(long lines) {
  if (lines > 0) {
    line_.text("Расчёт газораспределительной сети"_cp866);
    put();
  }
  if (lines > 1) general();
  for (long k = 2; k < lines; ++k) {
    const auto roll = rng_.below(100000);
    if (roll < 2) {
      unrecognised(k);
    } else if (roll < 500) {
      source(k);
    } else if (roll < 50000) {
      consumer_node(k);
    } else {
      section(k);
    }
  }
  out_.close();
}

// The pipe list: lines with asterisks between the columns, made exactly
// `bytes` long by cutting or filling up its last line.
void write_trub(dosrt::Runtime& rt, std::int64_t bytes, SplitMix64& rng) {
  Output trub(rt, "trub.wrk");
  LineBuilder line;
  constexpr std::int64_t kLineEnd = 2;
  constexpr std::int64_t kShortest = 16;
  while (trub.bytes() < bytes) {
    line.text("*").integer(pick(kDiameters, rng), 4).text("x")
        .fixed(static_cast<double>(rng.between(25, 120)) / 10.0, 4, 1)
        .text(" * ").text(pick(kMaterials, rng)).pad_to(24)
        .text("*").fixed(static_cast<double>(rng.between(1, 200)) / 10000.0, 8, 4)
        .text(" *").integer(rng.between(100, 99999), 7).text(" *");
    const std::int64_t left = bytes - trub.bytes();
    if (left == 1) {
      trub.write("*");
      break;
    }
    if (left < static_cast<std::int64_t>(line.size()) + kLineEnd + kShortest)
      line.fit(static_cast<std::size_t>(left - kLineEnd));
    trub.put(line);
  }
  trub.close();
}

// ressplit's header integers stand behind the blank columns that schemgeo
// fills: node count, then hdr2 = 2 (field 7 leads every uch.wrk line) and hdr3.
void write_header(dosrt::Runtime& rt, long lines) {
  Output wk1(rt, "TALVO.WK1");
  LineBuilder line;
  line.integer(std::min(lines, kReportNodes), 5).pad_to(58).integer(2, 5).integer(7, 5);
  wk1.put(line);
  wk1.close();
}

}  // namespace

void write_report(dosrt::Runtime& rt, const ReportSize& size) {
  ReportWriter(rt, size.seed).write(size.lines);
  SplitMix64 rng(size.seed ^ 0x7472756275ULL);
  write_trub(rt, size.trub_bytes, rng);
  write_header(rt, size.lines);
}

}  // namespace talvogen
