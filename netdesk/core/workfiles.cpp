/*
 * Builds the node, section and pipe files as whole texts in memory and puts them on disk only once
 * all three could be made. write_workfiles runs the range check, the choice of results and the
 * three builders inside one read transaction; the builders put counts and notes into a shared
 * WorkfilesSummary, and unusable pipe names gather in a list thrown as one Refusal. The range
 * check has to come first, because the builders narrow 64-bit node numbers and coordinates to 16
 * bits without looking. prepare_header stands apart: it works on a node file already on disk and
 * needs no database.
 */
#include "netdesk/core/workfiles.hpp"

#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "dosrt/format.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/records.hpp"
#include "netdesk/core/sqlite.hpp"
#include "workfiles/diameter.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/splitfiles.hpp"
#include "workfiles/textfile.hpp"

namespace netdesk {
namespace {

// Results by node and section number, as section_file looks them up. Both maps stay empty when
// there are no usable results, and the section lines are then written without flows and pressures.
struct Sections {
  std::unordered_map<std::int64_t, double> pressure;                 // node -> kPa
  std::unordered_map<std::int64_t, double> flow;                     // section -> m3/h
};


// The longest beginning of a UTF-8 text of at most `chars` characters.
std::string first_chars(const std::string& text, std::size_t chars) {
  std::size_t at = 0, count = 0;
  while (at < text.size() && count < chars) {
    // Steps over one whole character: its first byte, then the continuation bytes (10xxxxxx), so
    // the cut cannot fall inside a letter. For "Газ" and 2 characters, `at` goes 0, 2, 4 and the
    // first four bytes are returned.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++count;
  }
  return text.substr(0, at);
}

// The integers are set before the title, because the room left for the title is measured on the
// line as it stands without one. A database with no row in `general` gives an empty title.
workfiles::HeaderLine header(sqlite3* db, std::int64_t nodes, WorkfilesSummary& summary) {
  workfiles::HeaderLine line;
  line.nuzl = static_cast<std::int16_t>(nodes);
  line.hdr2 = kHeaderLayout;
  line.hdr3 = kHeaderVariant;
  sql::Statement general(db, "SELECT name FROM general");
  std::string name = general.step() ? general.text(0) : "";
  std::string title = dosrt::utf8_to_cp866(name);
  // The title is for people reading the file; the line has room for a part of a long one.
  std::size_t room = workfiles::kWk1MaxText - workfiles::header_line(line).size() - 1;  // a blank before it
  if (title.size() > room) {
    // The cut is made on the UTF-8 name and the result converted again; `room` is counted in
    // CP866, where a letter is one byte.
    title = dosrt::utf8_to_cp866(first_chars(name, room));
    summary.notes.push_back("название сети в заголовке TALVO.WK1 сокращено до " + std::to_string(room) + " знаков");
  }
  line.title = title;
  return line;
}

std::string node_file(sqlite3* db, WorkfilesSummary& summary) {
  // The count goes into the header line, so it is taken before the rows are read; the caller's
  // read transaction keeps the two in step.
  summary.nodes = sql::single_integer(db, "SELECT count(*) FROM nodes");
  workfiles::NodeFile file{header(db, summary.nodes, summary), {}};
  sql::Statement nodes(db, "SELECT number, x, y, name FROM nodes ORDER BY number");
  while (nodes.step()) {
    workfiles::NodeLine& line = file.nodes.emplace_back();
    // misfit_in has already refused numbers outside -999 to 9999 and coordinates outside -9999 to
    // 32767, so these casts lose nothing.
    line.nn = static_cast<std::int16_t>(nodes.integer(0));
    line.xx = static_cast<std::int16_t>(nodes.integer(1));
    line.yy = static_cast<std::int16_t>(nodes.integer(2));
    line.remark = dosrt::utf8_to_cp866(nodes.text(3));
  }
  return workfiles::node_file(file);
}

// Makes one line per section that finds its pipe type in the catalogue, in number order. The join
// is an inner one: a section without a matching pipe gives no line, and the summary counts the
// lines made, not the rows of the table.
std::string section_file(sqlite3* db, const Sections& results, WorkfilesSummary& summary) {
  std::vector<workfiles::SectionLine> lines;
  sql::Statement sections(db,
                          "SELECT s.number, s.node1, s.node2, s.pipe_type, p.outer_mm FROM sections s "
                          "JOIN pipes p ON p.type = s.pipe_type ORDER BY s.number");
  // A node without a stored pressure gets 0, which is also how all nodes come out when the results
  // are absent or out of date.
  auto pressure = [&](std::int64_t node) {
    auto it = results.pressure.find(node);
    return static_cast<float>(it == results.pressure.end() ? 0.0 : it->second);
  };
  while (sections.step()) {
    std::int64_t number = sections.integer(0);
    workfiles::SectionLine& line = lines.emplace_back();
    line.number = static_cast<std::int16_t>(number);
    line.t1 = static_cast<std::int16_t>(sections.integer(1));
    line.t2 = static_cast<std::int16_t>(sections.integer(2));
    line.field5 = static_cast<std::int16_t>(sections.integer(3));
    // The line takes whole millimetres; lround rounds halves away from zero, so 88.9 becomes 89
    // and 32.5 becomes 33.
    line.diam = static_cast<std::int16_t>(std::lround(sections.real(4)));
    if (auto flow = results.flow.find(number); flow != results.flow.end())
      line.rashod = static_cast<float>(flow->second);
    line.dav1 = pressure(sections.integer(1));
    line.dav2 = pressure(sections.integer(2));
    ++summary.sections;
  }
  return workfiles::section_file(lines, workfiles::PressureUnit::Kpa);
}

// A value of the catalogue in the pipe list's column (Dн in whole mm, s to a
// tenth); a value the column cannot hold exactly is rounded, and said so.
// Blanks at the ends of a name are no part of what the list shows.
std::string shown_pipe_name(const std::string& name) {
  std::string shown = name;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
  return dosrt::utf8_to_cp866(shown);
}

// Formats the value as the column shows it and reads that text back, so the row holds exactly the
// number that will be printed. With no decimals 88.9 is written "89"; 89 differs from 88.9, so a
// note is added, while 89.0 passes without one.
double in_column(const Record& pipe, const char* column, int decimals, WorkfilesSummary& summary) {
  const std::string& text = pipe.fields.at(column);
  const double value = std::stod(text);
  const std::string written = dosrt::format_fixed(value, 0, decimals);
  const double shown = std::stod(written);
  if (shown != value)
    summary.notes.push_back("pipes " + std::to_string(pipe.number) + ": " + column + " " + text +
                            " записано в trub.wrk как " + written + " (столбец списка труб точнее не держит)");
  return shown;
}

std::string pipe_file(sqlite3* db, WorkfilesSummary& summary, std::vector<std::string>& problems) {
  std::vector<workfiles::PipeRow> rows;
  sql::Statement pipes(db, records::select_sql(*find_table("pipes")) + " ORDER BY 1");
  while (pipes.step()) {
    Record pipe = records::read_row(*find_table("pipes"), pipes);
    const std::string& name = pipe.fields.at("name");
    if (std::string problem = pipe_name_problem(name); !problem.empty()) {
      // A bad name does not stop the loop: the row is skipped and the rest are still checked, so
      // the user gets all the bad names in one message. Any entry here makes write_workfiles
      // refuse the whole set.
      problems.push_back("pipes " + std::to_string(pipe.number) + ": " + problem);
      continue;
    }
    workfiles::PipeRow& row = rows.emplace_back();
    row.type = static_cast<int>(pipe.number);
    row.outer_mm = in_column(pipe, "outer_mm", 0, summary);
    row.wall_mm = in_column(pipe, "wall_mm", workfiles::kPipeWallDecimals, summary);
    // Looked up from the diameter already rounded for the column, so this has to follow the line
    // that sets outer_mm.
    row.nominal = workfiles::diamgost(static_cast<std::int16_t>(row.outer_mm));
    row.name = shown_pipe_name(name);
    // Longer than the column is allowed and only noted; the hard limit is the line's length, which
    // pipe_name_problem has checked above.
    if (row.name.size() > static_cast<std::size_t>(workfiles::kPipeName.width()))
      summary.notes.push_back("pipes " + std::to_string(pipe.number) + ": наименование длиннее " +
                              std::to_string(workfiles::kPipeName.width()) +
                              " знаков: его строка в trub.wrk шире остальных");
    ++summary.pipes;
  }
  return workfiles::pipe_list_file(rows);
}

// Null results give empty maps without a note, since the caller offered none. Results of another
// input version are dropped whole, with a note, because their numbers belong to a network that has
// since changed.
Sections current_results(const Database& db, const StoredResults* results, WorkfilesSummary& summary) {
  Sections taken;
  if (!results) return taken;
  if (results->summary.input_version != db.input_version()) {
    summary.notes.push_back("результаты расчёта устарели (исходные данные изменены после расчёта): "
                            "расходы и давления записаны нулями");
    return taken;
  }
  for (const NodeResult& node : results->nodes) taken.pressure[node.node] = node.pressure_kpa;
  for (const SectionResult& section : results->sections) taken.flow[section.number] = section.flow_m3_h;
  summary.with_results = true;
  return taken;
}

// Starts with a line break because it is appended to a finished sentence. The limits are printed
// from the constants that misfit_in checks, so the advice follows them when they change.
std::string misfit_advice() {
  return "\nСтарые программы (ressplit, schemgeo, schemview) берут сеть с номерами узлов от " +
         std::to_string(kLowestWorkfileNode) + " до " + std::to_string(kHighestWorkfileNode) + ", координатами от " +
         std::to_string(kLowestWorkfileCoordinate) + " до " + std::to_string(kHighestWorkfileCoordinate) +
         " и номерами участков до " + std::to_string(kLargestSectionNumber) +
         ": перенумеруйте узлы и участки или пересчитайте координаты в меньшие единицы, "
         "либо считайте сеть без рабочих файлов (netdesk calc, экран «Расчёт»)";
}

// Opens no transaction of its own: both callers hold one, so the two queries see the same state.
// Nodes are searched before sections, and each query stops at its lowest offending number.
std::string misfit_in(sqlite3* h) {
  sql::Statement node(h, "SELECT number, x, y FROM nodes WHERE number NOT BETWEEN ?1 AND ?2 OR x NOT BETWEEN ?3 AND ?4"
                         " OR y NOT BETWEEN ?3 AND ?4 ORDER BY number LIMIT 1");
  node.bind(1, kLowestWorkfileNode);
  node.bind(2, kHighestWorkfileNode);
  node.bind(3, kLowestWorkfileCoordinate);
  node.bind(4, kHighestWorkfileCoordinate);
  if (node.step()) {
    const std::int64_t number = node.integer(0);
    const std::string at = "nodes " + std::to_string(number) + ": ";
    // The query tells only that one of three conditions failed, so they are tried again in order:
    // number, X, then Y. Node 12000 is reported by its number whatever its coordinates; node 5 at
    // X 100, Y 40000 passes the number and X tests and is reported for Y.
    if (number < kLowestWorkfileNode || number > kHighestWorkfileNode)
      return at + "номер узла " + std::to_string(number) + " не помещается в четыре столбца строки узла TALVO.WK1" +
             misfit_advice();
    const std::int64_t x = node.integer(1), y = node.integer(2);
    const bool x_out = x < kLowestWorkfileCoordinate || x > kHighestWorkfileCoordinate;
    return at + "координата " + (x_out ? "X " + std::to_string(x) : "Y " + std::to_string(y)) +
           " не помещается в пять столбцов строки узла TALVO.WK1" + misfit_advice();
  }
  sql::Statement section(h, "SELECT number FROM sections WHERE number > ? ORDER BY number LIMIT 1");
  section.bind(1, kLargestSectionNumber);
  if (section.step())
    return "sections " + std::to_string(section.integer(0)) + ": номер участка больше " +
           std::to_string(kLargestSectionNumber) + " не помещается в строку участка TALVO.WK2" + misfit_advice();
  return "";
}

}  // namespace

std::string first_misfit(const Database& db) {
  sql::Transaction snapshot(sql::connection(db), sql::Transaction::Read);
  return misfit_in(sql::connection(db));
}

std::string pipe_name_problem(const std::string& name) {
  if (name.find('*') != std::string::npos)
    return "name: звёздочка в наименовании трубы не может стоять в списке труб trub.wrk";
  const std::size_t room = workfiles::kPipeLineMax - static_cast<std::size_t>(workfiles::kPipeName.from) - 2;
  // Measured after the end blanks are cut and the name is in CP866, so ten Cyrillic letters count
  // as 10 and not as their 20 bytes of UTF-8.
  if (shown_pipe_name(name).size() > room)
    return "name: наименование длиннее " + std::to_string(room) +
           " знаков не помещается в строку списка труб trub.wrk";
  return "";
}

WorkfilesSummary write_workfiles(const Database& db, const std::filesystem::path& dir,
                                 const StoredResults* results) {
  WorkfilesSummary summary;
  std::vector<std::string> problems;
  std::string nodes, sections, pipes;
  {
    // The results' version is checked in the same read as the lines are made
    // from, so that a write in between cannot pair old results with new input.
    sql::Transaction snapshot(sql::connection(db), sql::Transaction::Read);
    // Must stay ahead of the builders, whose 16-bit casts would otherwise turn a number such as
    // 40000 into a different one without an error.
    if (std::string misfit = misfit_in(sql::connection(db)); !misfit.empty())
      throw Refusal("Рабочие файлы не записаны:\n" + misfit);
    Sections taken = current_results(db, results, summary);
    try {
      nodes = node_file(sql::connection(db), summary);
      sections = section_file(sql::connection(db), taken, summary);
      pipes = pipe_file(sql::connection(db), summary, problems);
    } catch (const std::invalid_argument& error) {
      // Reached, for one, when std::stod meets text that is not a number. The builders after the
      // failing one do not run, but name problems found before it are still reported.
      problems.push_back(std::string("строка рабочего файла не может быть записана: ") + error.what());
    }
  }
  if (!problems.empty()) {
    std::string message = "Рабочие файлы не записаны:";
    for (const std::string& problem : problems) message += "\n" + problem;
    throw Refusal(message);
  }
  // The transaction has ended with the block above, so the database is not held during the disk
  // work.
  files::make_folder(dir);  // made once the files can be written, as export and run make theirs
  files::replace_all({{dosrt::resolve_name(dir, workfiles::kNodeFile), nodes},
                      {dosrt::resolve_name(dir, workfiles::kSectionFile), sections},
                      {dosrt::resolve_name(dir, workfiles::kPipeFile), pipes}});
  return summary;
}

void prepare_header(const std::filesystem::path& dir) {
  std::filesystem::path file = dosrt::resolve_name(dir, workfiles::kNodeFile);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw Refusal("Нет файла " + file.string());
  std::string text = files::read(file);
  // Only the text before the first CR LF is parsed; the rest, line end included, is appended again
  // byte for byte.
  std::size_t end = text.find("\r\n");
  if (end == std::string::npos) throw Refusal("В файле " + file.string() + " нет строки заголовка с концом строки");
  std::optional<workfiles::HeaderLine> line = workfiles::read_header_line(std::string_view(text).substr(0, end));
  if (!line)
    throw Refusal("Заголовок " + file.string() +
                  " не в том виде, в каком его пишет netdesk: запишите рабочие файлы заново (netdesk workfiles)");
  // Dropping the extents is what leaves their columns blank; the node count and the title stay as
  // they were read.
  line->extents.reset();
  line->hdr2 = kHeaderLayout;
  line->hdr3 = kHeaderVariant;
  files::replace(file, workfiles::header_line(*line) + text.substr(end));
}

}  // namespace netdesk
