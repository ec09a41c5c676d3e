#include "netdesk/calc/report.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/sqlite.hpp"
#include "workfiles/report.hpp"

namespace netdesk::calc {
namespace {

namespace dec = workfiles::report_decimals;

std::string number(double v, int decimals) { return workfiles::report_number(v, decimals); }

// A field holds no comma or quote, no blank at its ends or two in a row, and
// at most 29 characters: a name is made so, and the change noted.
std::string name_field(const std::string& utf8, std::size_t room, ReportSummary& summary) {
  std::string text = dosrt::utf8_to_cp866(utf8), out;
  for (char c : text) {
    const char d = c == ',' || c == '\'' || static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    if (d == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += d;
  }
  if (out.size() > room) out.resize(room);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out != text)
    summary.notes.push_back("название сети записано в razbor.txt как «" + dosrt::cp866_to_utf8(out) +
                            "» (поле отчёта: до 29 знаков, строка отчёта: до 138, без запятых и кавычек)");
  return out;
}

const char* category_word(const std::string& category) {
  if (category == "medium") return "среднее";
  if (category == "high") return "высокое";
  return "низкое";
}

void add(std::string& text, workfiles::Block kind, const std::vector<std::string>& fields) {
  text += workfiles::report_line(kind, fields);
  text += "\r\n";
}

std::string general_block(sqlite3* db, const StoredResults& r, ReportSummary& summary) {
  sql::Statement g(db,
                   "SELECT name, category, density_kg_m3, local_loss_percent, viscosity_m2_s, "
                   "min_pressure_kpa FROM general");
  if (!g.step()) throw Refusal("Общие данные сети не заданы");
  double top = 0;
  sql::Statement s(db, "SELECT MAX(pressure_kpa) FROM sources");
  if (s.step() && !s.is_null(0)) top = s.real(0);
  sql::Statement len(db, "SELECT COALESCE(SUM(length_m), 0) FROM sections");
  len.step();
  std::vector<std::string> fields{
      "", dosrt::utf8_to_cp866(category_word(g.text(1))), number(g.real(2), dec::kDensity),
      number(g.real(3), dec::kPercent), number(g.real(4), dec::kViscosity), number(top, dec::kPressure),
      g.is_null(5) ? dosrt::utf8_to_cp866("нет") : number(g.real(5), dec::kPressure),
      std::to_string(r.nodes.size()), std::to_string(r.sections.size()), number(len.real(0), dec::kLength),
      number(r.summary.total_load_m3_h, dec::kFlow), number(r.summary.lowest_pressure_kpa, dec::kPressure)};
  // The name takes what the line leaves: the line without it, and its two quotes.
  const std::size_t used = workfiles::report_line(workfiles::Block::General, fields).size() + 2;
  const std::size_t room = used < workfiles::kReportMax - 1 ? workfiles::kReportMax - 1 - used : 0;
  fields[0] = name_field(g.text(0), std::min(room, workfiles::kReportFieldMax), summary);
  std::string text;
  add(text, workfiles::Block::General, fields);
  return text;
}

}  // namespace

std::string report_text(const Database& db, const StoredResults& r, ReportSummary& summary) {
  if (r.summary.input_version != db.input_version())
    throw Refusal("Результаты расчёта устарели (исходные данные изменены после расчёта): "
                  "рассчитайте сеть ещё раз");
  sqlite3* h = db.handle();
  sql::Transaction snapshot(h, sql::Transaction::Read);
  std::string text;
  try {
    text = general_block(h, r, summary);
    sql::Statement pressure(h, "SELECT pressure_kpa FROM sources WHERE node = ?");
    for (const SourceResult& s : r.sources) {
      pressure.bind(1, s.node);
      pressure.step();
      add(text, workfiles::Block::Source,
          {std::to_string(s.node), number(pressure.real(0), dec::kPressure), number(s.flow_m3_h, dec::kFlow)});
      pressure.reset();
      ++summary.sources;
    }
    std::map<std::int64_t, double> flow;
    for (const SectionResult& s : r.sections) flow[s.number] = s.flow_m3_h;
    sql::Statement sections(h,
                            "SELECT s.number, s.node1, s.node2, s.length_m, p.outer_mm, s.pipe_type "
                            "FROM sections s JOIN pipes p ON p.type = s.pipe_type ORDER BY s.number");
    while (sections.step()) {
      add(text, workfiles::Block::Section,
          {std::to_string(sections.integer(0)), std::to_string(sections.integer(1)),
           std::to_string(sections.integer(2)), number(sections.real(3), dec::kLength),
           number(sections.real(4), dec::kDiameter), number(flow.at(sections.integer(0)), dec::kFlow),
           std::to_string(sections.integer(5))});
      ++summary.sections;
    }
    sql::Statement nodes(h,
                         "SELECT n.number, COALESCE((SELECT SUM(c.load_m3_h) FROM consumers c "
                         "WHERE c.node = n.number), 0) FROM nodes n ORDER BY n.number");
    while (nodes.step()) {
      const std::string load = number(nodes.real(1), dec::kFlow);
      add(text, workfiles::Block::Node, {std::to_string(nodes.integer(0)), load});
      ++summary.nodes;
      if (load.find_first_not_of("0.") != std::string::npos) ++summary.consumers;
    }
  } catch (const std::invalid_argument& error) {
    throw Refusal(std::string("Отчёт razbor.txt не может быть записан: ") + error.what());
  } catch (const std::out_of_range&) {
    throw Refusal("Результаты расчёта не соответствуют участкам сети: рассчитайте сеть ещё раз");
  }
  return text;
}

ReportSummary write_report(const Database& db, const StoredResults& r, const std::filesystem::path& dir) {
  ReportSummary summary;
  const std::string text = report_text(db, r, summary);
  files::replace(dosrt::resolve_name(dir, workfiles::kReportFile), text);
  return summary;
}

WorkfilesSummary write_workfiles_with_results(const Database& db, const std::filesystem::path& dir) {
  const std::optional<StoredResults> results = load_results(db);
  WorkfilesSummary summary = write_workfiles(db, dir, results ? &*results : nullptr);
  if (!results)
    summary.notes.push_back("результатов расчёта в базе нет: расходы и давления в TALVO.WK2 записаны нулями "
                            "(рассчитайте сеть)");
  return summary;
}

}  // namespace netdesk::calc
