/*
 * Builds the text of razbor.txt from the network's input and stored results, and writes it to a
 * folder. report_text reads the input, refuses results of another input version, and then lets one
 * function per block append its lines to a single string, counting records and collecting notes in
 * the ReportSummary on the way. Lookups that find no matching record throw, and report_text turns
 * that into a Refusal. The last function writes the work files instead, with results when the
 * database has them.
 */
#include "netdesk/calc/report.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/network.hpp"
#include "workfiles/report.hpp"

namespace netdesk::calc {
namespace {

namespace dec = workfiles::report_decimals;

std::string number(double v, int decimals) { return workfiles::report_number(v, decimals); }

// A field holds no comma or quote, no blank at its ends or two in a row, and
// at most 29 characters: a name is made so, and the change noted.
std::string name_field(const std::string& utf8, std::size_t room, ReportSummary& summary) {
  // Converted first because CP866 has one byte per character: sizes below count characters, and a
  // cut cannot split one.
  std::string text = dosrt::utf8_to_cp866(utf8), out;
  for (char c : text) {
    const char d = c == ',' || c == '\'' || static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    // Drops a blank at the start or after another blank, so " A,  B" becomes "A B": the comma
    // turns into a blank and the two after it are skipped.
    if (d == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += d;
  }
  // The cut can leave a blank at the end, so trailing blanks are removed after it, not before.
  if (out.size() > room) out.resize(room);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Any difference counts, even a single dropped blank, so the user learns whenever the report's
  // name is not the one entered.
  if (out != text)
    summary.notes.push_back("название сети записано в razbor.txt как «" + dosrt::cp866_to_utf8(out) +
                            "» (поле отчёта: до 29 знаков, строка отчёта: до 138, без запятых и кавычек)");
  return out;
}

// Any category other than "medium" and "high" is written as low.
const char* category_word(const std::string& category) {
  if (category == "medium") return "среднее";
  if (category == "high") return "высокое";
  return "низкое";
}

void add(std::string& text, workfiles::Block kind, const std::vector<std::string>& fields) {
  text += workfiles::report_line(kind, fields);
  text += "\r\n";
}

std::string general_block(const NetworkInput& in, const StoredResults& r, ReportSummary& summary) {
  if (!in.general) throw Refusal("Общие данные сети не заданы");
  const GeneralData& g = *in.general;
  double top = 0;
  // The first source is taken whatever its value, so the maximum does not depend on the starting
  // 0; that 0 stands only when there are no sources.
  for (std::size_t i = 0; i < in.sources.size(); ++i)
    if (i == 0 || in.sources[i].pressure_kpa > top) top = in.sources[i].pressure_kpa;
  // The name stays empty at first: its room is known only once the other fields have their final
  // texts, whose lengths vary with the numbers.
  std::vector<std::string> fields{
      "", dosrt::utf8_to_cp866(category_word(g.category)), number(g.density_kg_m3, dec::kDensity),
      number(g.local_loss_percent, dec::kPercent), number(g.viscosity_m2_s, dec::kViscosity),
      number(top, dec::kPressure),
      g.min_pressure_kpa ? number(*g.min_pressure_kpa, dec::kPressure) : dosrt::utf8_to_cp866("нет"),
      std::to_string(r.nodes.size()), std::to_string(r.sections.size()), number(in.total_length_m, dec::kLength),
      flow_field(r.summary.total_load_m3_h), pressure_field(r.summary.lowest_pressure_kpa)};
  // The name takes what the line leaves: the line without it, and its two quotes.
  const std::size_t used = workfiles::report_line(workfiles::Block::General, fields).size() + 2;
  // Sizes are unsigned, so the subtraction is made only when it cannot wrap; a line already full
  // leaves the name no room. The field's own limit is applied on the next line.
  const std::size_t room = used < workfiles::kReportMax - 1 ? workfiles::kReportMax - 1 - used : 0;
  fields[0] = name_field(g.name, std::min(room, workfiles::kReportFieldMax), summary);
  std::string text;
  add(text, workfiles::Block::General, fields);
  return text;
}

void source_blocks(std::string& text, const NetworkInput& in, const StoredResults& r, ReportSummary& summary) {
  std::map<std::int64_t, double> pressure;
  // Pressures come from the input and flows from the results, matched by node. The results decide
  // which sources are written and in what order; a node the input lacks makes at() throw.
  for (const SourceData& s : in.sources) pressure[s.node] = s.pressure_kpa;
  for (const SourceResult& s : r.sources) {
    add(text, workfiles::Block::Source,
        {std::to_string(s.node), pressure_field(pressure.at(s.node)), flow_field(s.flow_m3_h)});
    ++summary.sources;
  }
}

// Sections without a pipe of their type are no part of a calculation.
void section_blocks(std::string& text, const NetworkInput& in, const StoredResults& r, ReportSummary& summary) {
  std::map<std::int64_t, double> flow;
  for (const SectionResult& s : r.sections) flow[s.number] = s.flow_m3_h;
  for (const SectionData& s : in.sections) {
    // Skipped before the flow lookup, since at() would throw for a section that has no result.
    if (!s.pipe) continue;
    add(text, workfiles::Block::Section,
        {std::to_string(s.number), std::to_string(s.node1), std::to_string(s.node2), number(s.length_m, dec::kLength),
         number(s.pipe->outer_mm, dec::kDiameter), flow_field(flow.at(s.number)), std::to_string(s.pipe_type)});
    ++summary.sections;
  }
}

void node_blocks(std::string& text, const NetworkInput& in, ReportSummary& summary) {
  for (const NodeLoad& n : in.nodes) {
    // The consumer test reads the written text, not the double, so a load that rounds to zero is
    // counted as a node but not as a consumer.
    const std::string load = flow_field(n.load_m3_h);
    add(text, workfiles::Block::Node, {std::to_string(n.node), load});
    ++summary.nodes;
    if (is_consumer_load(load)) ++summary.consumers;
  }
}

}  // namespace

std::string flow_field(double m3_h) { return number(m3_h, dec::kFlow); }
std::string pressure_field(double kpa) { return number(kpa, dec::kPressure); }

// True if some character is neither '0' nor '.': "0.00" is no consumer, "0.05" is one.
bool is_consumer_load(const std::string& text) { return text.find_first_not_of("0.") != std::string::npos; }

std::string report_text(const Database& db, const StoredResults& r, ReportSummary& summary) {
  const NetworkInput in = read_network_input(db);
  // Checked before any line is built: old flows beside changed lengths or pressures would give a
  // report that describes no single state of the network.
  if (r.summary.input_version != in.version)
    throw Refusal("Результаты расчёта устарели (исходные данные изменены после расчёта): "
                  "рассчитайте сеть ещё раз");
  std::string text;
  try {
    text = general_block(in, r, summary);
    source_blocks(text, in, r, summary);
    section_blocks(text, in, r, summary);
    node_blocks(text, in, summary);
  } catch (const std::invalid_argument& error) {
    throw Refusal(std::string("Отчёт razbor.txt не может быть записан: ") + error.what());
  } catch (const std::out_of_range&) {
    throw Refusal("Результаты расчёта не соответствуют участкам сети: рассчитайте сеть ещё раз");
  }
  return text;
}

ReportSummary write_report(const Database& db, const StoredResults& r, const std::filesystem::path& dir) {
  ReportSummary summary;
  // The whole text is made before the file is touched, so a refusal leaves an earlier razbor.txt
  // as it was.
  const std::string text = report_text(db, r, summary);
  files::replace(dosrt::resolve_name(dir, workfiles::kReportFile), text);
  return summary;
}

WorkfilesSummary write_workfiles_with_results(const Database& db, const std::filesystem::path& dir) {
  const std::optional<StoredResults> results = load_results(db);
  // The pointer refers into the local optional, which lives until this function returns; null
  // stands for no results.
  WorkfilesSummary summary = write_workfiles(db, dir, results ? &*results : nullptr);
  if (!results)
    summary.notes.push_back("результатов расчёта в базе нет: расходы и давления в TALVO.WK2 записаны нулями "
                            "(рассчитайте сеть)");
  return summary;
}

}  // namespace netdesk::calc
