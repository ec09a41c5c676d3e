#include "netdesk/calc/report.hpp"

#include <cstdio>
#include <map>
#include <stdexcept>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/sqlite.hpp"
#include "workfiles/report.hpp"

namespace netdesk::calc {
namespace {

std::string fixed3(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", v);
  std::string s = text;
  return s == "-0.000" ? "0.000" : s;
}

std::string shortest(double v) {
  char text[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::stod(text) == v) break;
  }
  return text;
}

// A field holds no comma or quote, no blank at its ends or two in a row, and
// at most 29 characters: a name is made so, and the change noted.
std::string name_field(const std::string& utf8, ReportSummary& summary) {
  std::string text = dosrt::utf8_to_cp866(utf8), out;
  for (char c : text) {
    const char d = c == ',' || c == '\'' || static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    if (d == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += d;
  }
  if (out.size() > workfiles::kReportFieldMax) out.resize(workfiles::kReportFieldMax);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out != text)
    summary.notes.push_back("название сети записано в razbor.txt как «" + dosrt::cp866_to_utf8(out) +
                            "» (поле отчёта: до 29 знаков, без запятых и кавычек)");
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
  std::string text;
  add(text, workfiles::Block::General,
      {name_field(g.text(0), summary), dosrt::utf8_to_cp866(category_word(g.text(1))),
       shortest(g.real(2)), shortest(g.real(3)), shortest(g.real(4)), fixed3(top),
       g.is_null(5) ? dosrt::utf8_to_cp866("нет") : fixed3(g.real(5)),
       std::to_string(r.nodes.size()), std::to_string(r.sections.size()), fixed3(len.real(0)),
       fixed3(r.summary.total_load_m3_h), fixed3(r.summary.lowest_pressure_kpa)});
  return text;
}

}  // namespace

std::string report_text(const Database& db, const StoredResults& r, ReportSummary& summary) {
  if (r.summary.input_version != db.input_version())
    throw Refusal("Результаты расчёта устарели (исходные данные изменены после расчёта): "
                  "выполните «netdesk calc» ещё раз");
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
          {std::to_string(s.node), fixed3(pressure.real(0)), fixed3(s.flow_m3_h)});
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
           std::to_string(sections.integer(2)), shortest(sections.real(3)), shortest(sections.real(4)),
           fixed3(flow.at(sections.integer(0))), std::to_string(sections.integer(5))});
      ++summary.sections;
    }
    sql::Statement nodes(h,
                         "SELECT n.number, COALESCE((SELECT SUM(c.load_m3_h) FROM consumers c "
                         "WHERE c.node = n.number), 0) FROM nodes n ORDER BY n.number");
    while (nodes.step()) {
      add(text, workfiles::Block::Node, {std::to_string(nodes.integer(0)), fixed3(nodes.real(1))});
      ++summary.nodes;
      if (fixed3(nodes.real(1)) != "0.000") ++summary.consumers;
    }
  } catch (const std::invalid_argument& error) {
    throw Refusal(std::string("Отчёт razbor.txt не может быть записан: ") + error.what());
  } catch (const std::out_of_range&) {
    throw Refusal("Результаты расчёта не соответствуют участкам сети: выполните «netdesk calc» ещё раз");
  }
  return text;
}

ReportSummary write_report(const Database& db, const StoredResults& r, const std::filesystem::path& dir) {
  ReportSummary summary;
  const std::string text = report_text(db, r, summary);
  files::replace(dosrt::resolve_name(dir, workfiles::kReportFile), text);
  return summary;
}

}  // namespace netdesk::calc
