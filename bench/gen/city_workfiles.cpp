// Every line of the generated work files is built here, through the
// LineBuilder's conversions; nothing else in the generator knows their
// layouts for a city.
#include "city_workfiles.hpp"

#include <cmath>
#include <string>

#include "dosrt/cp866.hpp"
#include "linebuilder.hpp"

namespace talvogen {

namespace {

using namespace dosrt::literals;

constexpr std::size_t kHeaderLength = 58;   // bytes 5-57 receive schemgeo's extents
constexpr std::size_t kNodeLength = 36;     // bytes 26-35 receive a node's pressure and digit
constexpr std::size_t kSectionLength = 125; // bytes 85-124 receive a section's end coordinates
constexpr std::size_t kMaxLine = 98;        // the longest node line schemgeo reads whole

// The header's integers after the extents, read by ressplit with the node
// count: 2 puts the pipe number first in every uch.wrk line, 1 is the
// calculation variant (as in the sample network).
constexpr long kHeaderLayout = 2;
constexpr long kHeaderVariant = 1;

std::string cp866_text(const std::string& utf8, std::size_t room) {
  std::string text = dosrt::utf8_to_cp866(utf8);
  if (text.size() > room) text.resize(room);
  return text;
}

void write_nodes(dosrt::Runtime& rt, const netgen::City& city) {
  Output wk1(rt, "TALVO.WK1");
  LineBuilder line;
  line.integer(static_cast<long>(city.nodes.size()), 5).pad_to(kHeaderLength).integer(kHeaderLayout, 5)
      .integer(kHeaderVariant, 5).text("  ");
  line.text(cp866_text(city.general.name, kMaxLine - line.size()));
  wk1.put(line);
  // Zero fill, so that a short number can never run into a full one.
  for (const netgen::Node& n : city.nodes) {
    line.zero_filled(n.number, 4).zero_filled(n.x, 5).zero_filled(n.y, 5).pad_to(kNodeLength);
    line.text(cp866_text(n.name, kMaxLine - kNodeLength));
    wk1.put(line);
  }
  wk1.close();
}

// A number in its column, with a blank before it when it fills the column,
// so that it never runs into the field before it.
void spaced_fixed(LineBuilder& line, double value, int width, int precision) {
  const std::size_t before = line.size();
  line.fixed(value, width, precision);
  if (line.size() - before >= static_cast<std::size_t>(width)) {
    std::string tail(line.view().substr(before));
    line.fit(before);
    line.text(" ").text(tail);
  }
}

// "*" and the nine fields "%d%d%1s%d%d%f%f%f%d": number, node1 " -" node2,
// pipe type, flow m3/h, the pressures of node1 and node2 (gauge kPa), the
// outer diameter in mm; blanks to the end of schemgeo's columns.
void write_sections(dosrt::Runtime& rt, const netgen::City& city) {
  Output wk2(rt, "TALVO.WK2");
  LineBuilder line;
  line.text("** Участки сети: №, узел - узел, труба, расход м3/ч, P1, P2 кПа, D мм"_cp866);
  wk2.put(line);
  const auto& p = city.estimate.pressure_kpa;
  for (std::size_t k = 0; k < city.sections.size(); ++k) {
    const netgen::Section& s = city.sections[k];
    const netgen::Pipe& pipe = city.pipes[static_cast<std::size_t>(s.pipe_type - 1)];
    line.text("*").integer(s.number, 5).integer(city.nodes[s.node1].number, 5).text(" -")
        .integer(city.nodes[s.node2].number, 5).integer(s.pipe_type, 4);
    spaced_fixed(line, city.estimate.flow_m3_h[k], 9, 3);
    spaced_fixed(line, p[s.node1], 7, 2);
    spaced_fixed(line, p[s.node2], 7, 2);
    line.integer(std::lround(pipe.outer_mm), 6).pad_to(kSectionLength);
    wk2.put(line);
  }
  wk2.close();
}

// The pipe list: a header and one line per type, asterisks between columns:
// number, outer diameter, wall, nominal bore, material.
void write_pipes(dosrt::Runtime& rt, const netgen::City& city) {
  Output trub(rt, "trub.wrk");
  LineBuilder line;
  line.text("* №  *  Dн  *   s  *  Ду  * материал                 *"_cp866);
  trub.put(line);
  for (const netgen::Pipe& pipe : city.pipes) {
    line.text("*").integer(pipe.type, 3).text(" *").integer(std::lround(pipe.outer_mm), 5).text(" *")
        .fixed(pipe.wall_mm, 5, 1).text(" *").integer(pipe.nominal_mm, 5).text(" * ");
    const std::size_t start = line.size();
    line.text(cp866_text(pipe.material, 24)).pad_to(start + 24).text(" *");
    trub.put(line);
  }
  trub.close();
}

}  // namespace

void write_city_workfiles(dosrt::Runtime& rt, const netgen::City& city) {
  write_nodes(rt, city);
  write_sections(rt, city);
  write_pipes(rt, city);
}

}  // namespace talvogen
