// The work files of a generated city, made by the formats library's line
// writers (the generator itself knows no layout): every line is built before
// the first file is created, so a value the columns cannot hold leaves no
// file behind.
#include "city_workfiles.hpp"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "dosrt/cp866.hpp"
#include "dosrt/format.hpp"
#include "linebuilder.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/splitfiles.hpp"
#include "workfiles/units.hpp"

namespace talvogen {

namespace {

// The header's integers ressplit reads with the node count: 2 puts the pipe
// number first in every uch.wrk line, 1 is the calculation variant (as in the
// sample network).
constexpr std::int16_t kHeaderLayout = 2;
constexpr std::int16_t kHeaderVariant = 1;

struct Lines {
  const char* file;
  std::vector<std::string> lines;  // CP866, without line ends
};

// The longest beginning of a CP866 text that leaves a line within `room`.
std::string cp866_text(const std::string& utf8, std::size_t room) {
  std::string text = dosrt::utf8_to_cp866(utf8);
  if (text.size() > room) text.resize(room);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Lines node_lines(const netgen::City& city) {
  Lines out{"TALVO.WK1", {}};
  workfiles::HeaderLine header;
  header.nuzl = static_cast<std::int16_t>(city.nodes.size());
  header.hdr2 = kHeaderLayout;
  header.hdr3 = kHeaderVariant;
  const std::size_t room = workfiles::kWk1MaxText - workfiles::header_line(header).size() - 1;
  header.title = cp866_text(city.general.name, room);
  out.lines.push_back(workfiles::header_line(header));
  for (const netgen::Node& n : city.nodes) {
    workfiles::NodeLine line;
    line.nn = static_cast<std::int16_t>(n.number);
    line.xx = static_cast<std::int16_t>(n.x);
    line.yy = static_cast<std::int16_t>(n.y);
    line.remark = cp866_text(n.name, workfiles::kWk1MaxText - workfiles::node_line(line).size());
    out.lines.push_back(workfiles::node_line(line));
  }
  return out;
}

// The generator's estimate of the flows and pressures stands where the
// calculation's results will.
Lines section_lines(const netgen::City& city) {
  // The caption names the unit of the pressures, so that no reader takes the
  // kPa for the kgf/cm2 of older directories.
  Lines out{"TALVO.WK2", {workfiles::section_caption(workfiles::PressureUnit::Kpa)}};
  const auto& p = city.estimate.pressure_kpa;
  for (std::size_t k = 0; k < city.sections.size(); ++k) {
    const netgen::Section& s = city.sections[k];
    const netgen::Pipe& pipe = city.pipes[static_cast<std::size_t>(s.pipe_type - 1)];
    workfiles::SectionLine line;
    line.number = static_cast<std::int16_t>(s.number);
    line.t1 = static_cast<std::int16_t>(city.nodes[s.node1].number);
    line.t2 = static_cast<std::int16_t>(city.nodes[s.node2].number);
    line.field5 = static_cast<std::int16_t>(s.pipe_type);
    line.rashod = static_cast<float>(city.estimate.flow_m3_h[k]);
    line.dav1 = static_cast<float>(p[s.node1]);
    line.dav2 = static_cast<float>(p[s.node2]);
    line.diam = static_cast<std::int16_t>(std::lround(pipe.outer_mm));
    out.lines.push_back(workfiles::section_line(line));
  }
  return out;
}

// A value as its column of the pipe list shows it.
double in_column(double value, int decimals) { return std::stod(dosrt::format_fixed(value, 0, decimals)); }

Lines pipe_lines(const netgen::City& city) {
  Lines out{"trub.wrk", {workfiles::pipe_caption()}};
  for (const netgen::Pipe& pipe : city.pipes) {
    workfiles::PipeRow row;
    row.type = pipe.type;
    row.outer_mm = in_column(pipe.outer_mm, 0);
    row.wall_mm = in_column(pipe.wall_mm, workfiles::kPipeWallDecimals);
    row.nominal = pipe.nominal_mm;
    row.name = cp866_text(pipe.material, workfiles::kPipeLineMax - workfiles::kPipeName.from - 2);
    out.lines.push_back(workfiles::pipe_row(row));
  }
  return out;
}

void write_lines(dosrt::Runtime& rt, Lines& file) {
  Output out(rt, file.file);
  LineBuilder line;
  for (const std::string& text : file.lines) {
    line.text(text);
    out.put(line);
  }
  out.close();
}

}  // namespace

void write_city_workfiles(dosrt::Runtime& rt, const netgen::City& city) {
  std::vector<Lines> files;
  try {
    files = {node_lines(city), section_lines(city), pipe_lines(city)};
  } catch (const std::invalid_argument& error) {
    rt.print_err(std::string("talvo-gen: city: a work-file line cannot be written: ") + error.what() + "\n");
    rt.exit(1);
  }
  for (Lines& file : files) write_lines(rt, file);
}

}  // namespace talvogen
