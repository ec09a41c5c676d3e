/*
 * Carries a folder of old work files into an empty database. Migration reads the files line by
 * line into maps and vectors, checks the records against the tables' own column rules, and writes
 * them out as CSV files in a private folder, which import_folder() then takes in one transaction.
 * A line that cannot be used is noted in the report and reading goes on, while a Refusal ends the
 * whole migration. Values the files do not give are filled by rule, and each such rule is listed
 * for a person to check.
 */
#include "netdesk/core/migrate.hpp"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <map>
#include <optional>
#include <set>

#include <cstdlib>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "dosrt/scan.hpp"
#include "dosrt/stream.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/grouped.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/system.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"
#include "workfiles/diameter.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/lines.hpp"
#include "workfiles/report.hpp"
#include "workfiles/splitfiles.hpp"

namespace netdesk {
namespace {

// The longest piece of a line one read takes; a longer line comes in pieces.
constexpr std::size_t kReadPiece = 4096;

// A work file's lines as the utilities read them: through the runtime's text
// stream, so CRs, Ctrl-Z and line ends are taken exactly as they take them.
std::optional<std::vector<std::string>> text_lines(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path file = dosrt::resolve_name(dir, name);
  std::error_code ec;
  // A missing file gives nullopt, an empty one an empty vector; read_nodes() treats the two alike,
  // the other readers do not. Passing the error code keeps a failed lookup from throwing.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  auto raw = dosrt::RawFile::open(file, dosrt::Mode::Read);
  if (!raw) throw Refusal("Не удалось открыть файл " + file.string() + ": " + files::error_text(errno));
  dosrt::Stream stream(std::string(name), std::move(*raw), dosrt::Mode::Read, nullptr, dosrt::kDefaultWindow);
  std::vector<std::string> lines;
  bool continued = false;  // the last piece ended at the read's limit, not at an LF
  // A 5000-byte line comes in two pieces: the first adds an element and, having no LF, sets
  // continued, so the second is appended to that element. One element per line keeps index + 1
  // equal to the line number in the messages.
  for (dosrt::TextLine line; stream.next_line(kReadPiece, line);) {
    if (!continued) lines.emplace_back();
    lines.back().append(line.text());
    continued = !line.ends_with_lf();
  }
  // The loop ends the same way at the end of the file and on a failed read. Without this check a
  // file cut short by a disk error would be migrated as if it were complete.
  if (stream.read_error())
    throw Refusal("Не удалось прочитать файл " + file.string() + ": проверьте диск и права на файл");
  return lines;
}

// Cuts blanks at the end only, so a remark or pipe name keeps those in front.
std::string utf8(std::string_view cp866) {
  std::string text = dosrt::cp866_to_utf8(cp866);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// A name as the files carry it behind its separating blanks: the blanks in
// front belong to the layout, not to the name.
std::string name_text(std::string_view cp866) {
  std::string text = utf8(cp866);
  // For an empty text the search gives npos, and erase(0, npos) leaves it empty.
  text.erase(0, text.find_first_not_of(" \t"));
  return text;
}

std::string where(std::string_view file, std::size_t line) { return std::string(file) + ":" + std::to_string(line) + ": "; }

// Three decimals are kept, so that conversions do not bring long binary tails into the CSV:
// 57.04999 becomes 57.05.
std::string number(double value) { return format_real(std::round(value * 1000) / 1000); }

struct Node {
  int x = 0, y = 0;
  std::string name;
};

struct Pipe {
  double outer = 0, wall = 0;
  std::string name;
};

// node1 and node2 are keys of nodes_, and pipe is a key of pipes_. read_sections() makes sure of
// all three before it adds a record.
struct Section {
  std::int64_t number;
  int node1, node2;
  double length;
  int pipe;
};

// A file of the folder that a symlink takes out of `root` is not read.
void refuse_files_outside(const std::filesystem::path& root, const std::filesystem::path& workdir) {
  for (std::string_view name : {workfiles::kNodeFile, workfiles::kSectionFile, workfiles::kPipeFile,
                                workfiles::kReportFile}) {
    const std::filesystem::path file = dosrt::resolve_name(workdir, name);
    std::error_code ec;
    // symlink_status() looks at the link itself, so a link whose target does not exist is still
    // put to the test; exists() on the plain path would follow it and pass it over.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec)) && !files::inside(root, file))
      throw Refusal("Файл " + std::string(name) + " папки " + workdir.filename().string() +
                    " — ссылка за пределы рабочей папки сервера: такой файл не читается");
  }
}

// Keeps what one reader finds for the next. The report is held by reference and must outlive the
// object. One object serves one run: a second run() would add the sections, consumers and sources
// again.
class Migration {
 public:
  Migration(const std::filesystem::path& workdir, MigrateReport& report) : dir_(workdir), report_(report) {}

  // The order matters. Sections look up nodes and may add pipes to the catalogue; the report needs
  // the nodes and the pressure unit found with the sections; the general data needs the title and
  // the highest source pressure gathered before it.
  void run() {
    read_nodes();
    read_pipes();
    read_sections();
    read_report();
    fill_general();
  }

  bool has_nodes() const { return !nodes_.empty(); }

  // The seven CSV files, for the import to check and take in one transaction:
  // each in its table's columns, a column the files gave nothing for empty.
  void write_csv(const std::filesystem::path& folder) const {
    std::vector<Fields> nodes, pipes, sections;
    for (const auto& [n, node] : nodes_)
      nodes.push_back({{"number", std::to_string(n)}, {"x", std::to_string(node.x)}, {"y", std::to_string(node.y)},
                       {"name", node.name}});
    for (const auto& [t, pipe] : pipes_)
      pipes.push_back({{"type", std::to_string(t)}, {"name", pipe.name}, {"outer_mm", number(pipe.outer)},
                       {"wall_mm", number(pipe.wall)}, {"roughness_mm", number(kMigratedRoughnessMm)}});
    for (const Section& s : sections_)
      sections.push_back({{"number", std::to_string(s.number)}, {"node1", std::to_string(s.node1)},
                          {"node2", std::to_string(s.node2)}, {"length_m", number(s.length)},
                          {"pipe_type", std::to_string(s.pipe)}});
    // No reader here yields districts, so that file gets its header line alone.
    const std::vector<Fields> none;
    using Rows = std::pair<std::string_view, const std::vector<Fields>*>;
    for (const auto& [table, rows] : {Rows{"nodes", &nodes}, Rows{"pipes", &pipes}, Rows{"sections", &sections},
                                      Rows{"consumers", &consumers_}, Rows{"sources", &sources_},
                                      Rows{"districts", &none}, Rows{"general", &general_}}) {
      const Table& t = table_named(table);
      // The same cells serve first as the header and then for each row. Values are placed by the
      // table's column order, whatever the order in Fields; a key that names no column would be
      // dropped silently.
      std::vector<std::string> cells;
      for (const Column& column : t.columns) cells.emplace_back(column.name);
      std::string text = csv::line(cells);
      for (const Fields& row : *rows) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
          auto given = row.find(t.columns[i].name);
          cells[i] = given == row.end() ? "" : given->second;
        }
        text += csv::line(cells);
      }
      files::replace(folder / std::string(t.file), text, false);
    }
  }

 private:
  void not_taken(std::string_view file, std::size_t line, const std::string& why) {
    report_.not_taken.push_back(where(file, line) + why);
  }
  // A value filled by a rule: the rule once for all the records it filled,
  // with each record's figure.
  void to_check(std::string_view table, std::int64_t number, std::string_view rule, std::string figure) {
    report_.filled.push_back({std::string(table), std::string(rule), number, std::move(figure)});
  }
  // A value the database would refuse, named against the line it came from.
  bool acceptable(std::string_view table_name, const Fields& fields, std::string_view file, std::size_t line) {
    // The parsed values are thrown away, as the import parses the CSV again. Checking here as well
    // lets a bad record be left out against its work file's line; in the import it would refuse
    // everything and be named by a line of a temporary CSV.
    std::vector<Value> values;
    auto errors = parse_record(*find_table(table_name), fields, values);
    for (const FieldError& error : errors) not_taken(file, line, error.column + ": " + error.message);
    return errors.empty();
  }

  void read_nodes() {
    auto lines = text_lines(dir_, workfiles::kNodeFile);
    // With no nodes taken, migrate_workdir() later refuses the folder and shows this note in its
    // message.
    if (!lines || lines->empty()) {
      report_.not_taken.push_back(std::string(workfiles::kNodeFile) + ": файла нет или он пуст: узлов нет");
      return;
    }
    const std::string& header = lines->front();
    if (auto parsed = workfiles::read_header_line(header)) title_ = name_text(parsed->title);
    // Starts at 0, so a header from which the scan takes no count yields no nodes.
    std::int16_t count = 0;
    dosrt::scan(std::string_view(header).substr(0, workfiles::kHeaderCount.to), workfiles::kNodeCountPattern, {&count});
    // Takes the smaller of the stated count and the lines present. A header saying 12 above 10
    // lines gives 10 and a note; one saying 5 gives 5, and the lines after them are left unread. A
    // negative count is raised to 0 first, since the cast would make it enormous.
    std::size_t last = std::min(lines->size() - 1, static_cast<std::size_t>(std::max<std::int16_t>(count, 0)));
    if (last < static_cast<std::size_t>(std::max<std::int16_t>(count, 0)))
      not_taken(workfiles::kNodeFile, 1, "в заголовке узлов " + std::to_string(count) + ", а строк узлов " +
                                             std::to_string(last));
    for (std::size_t i = 1; i <= last; ++i) take_node((*lines)[i], i + 1);
  }

  void take_node(const std::string& text, std::size_t line) {
    auto node = workfiles::read_node_line(text);
    if (!node) return not_taken(workfiles::kNodeFile, line, "строка узла не читается (номер и координаты в байтах 0–13)");
    std::string name = node->remark.empty() ? "" : utf8(node->remark);
    Fields fields{{"number", std::to_string(node->nn)}, {"x", std::to_string(node->xx)},
                  {"y", std::to_string(node->yy)}, {"name", name}};
    // A remark the name column cannot hold (a tab, more than it takes) costs
    // the node its name, not its place in the network.
    std::vector<Value> values;
    auto errors = parse_record(*find_table("nodes"), fields, values);
    // Applies only when the name is the sole fault. With another fault present the node is lost
    // anyway, and acceptable() below lists all the errors, the name's among them.
    if (errors.size() == 1 && errors[0].column == "name") {
      not_taken(workfiles::kNodeFile, line, "name: " + errors[0].message + "; узел перенесён без названия");
      fields["name"] = name = "";
    }
    if (!acceptable("nodes", fields, workfiles::kNodeFile, line)) return;
    // emplace() leaves an existing key alone, so the first line of a repeated number wins.
    if (!nodes_.emplace(node->nn, Node{node->xx, node->yy, name}).second)
      not_taken(workfiles::kNodeFile, line, "узел " + std::to_string(node->nn) + " уже был");
  }

  // The pipe list: its table (a caption, then a row per pipe between
  // asterisks), or the older form with the fields behind single blanks.
  void read_pipes() {
    auto lines = text_lines(dir_, workfiles::kPipeFile);
    if (!lines) return;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const std::string& text = (*lines)[i];
      // Blank lines pass without a note. The caption is accepted on the first line only; elsewhere
      // it would be tried as a pipe row.
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      if (i == 0 && workfiles::is_pipe_caption(text)) continue;
      if (auto row = workfiles::read_pipe_row(text))
        take_pipe(*row, i + 1);
      else
        not_taken(workfiles::kPipeFile, i + 1, "строка не в виде списка труб (* тип * Dн * s * Ду * наименование *)");
    }
  }

  void take_pipe(const workfiles::PipeRow& row, std::size_t line) {
    std::string name = utf8(row.name);
    Fields fields{{"type", std::to_string(row.type)}, {"outer_mm", number(row.outer_mm)},
                  {"wall_mm", number(row.wall_mm)}, {"roughness_mm", number(kMigratedRoughnessMm)}, {"name", name}};
    if (!acceptable("pipes", fields, workfiles::kPipeFile, line)) return;
    // Comes before the notes below, so a repeated type adds nothing to the list of values to
    // check.
    if (!pipes_.emplace(row.type, Pipe{row.outer_mm, row.wall_mm, name}).second)
      return not_taken(workfiles::kPipeFile, line, "тип трубы " + std::to_string(row.type) + " уже был");
    to_check("pipes", row.type,
             "roughness_mm: шероховатость в списке труб не указана, принята " + number(kMigratedRoughnessMm) + " мм", "");
    // Ду is not kept: the work files give every pipe the class of its Dн.
    const int nominal = workfiles::diamgost(static_cast<std::int16_t>(std::lround(row.outer_mm)));
    if (row.nominal != nominal)
      to_check("pipes", row.type,
               "Ду в trub.wrk не класс наружного диаметра: в базе Ду не хранится, в рабочих файлах будет класс",
               "Ду " + std::to_string(row.nominal) + ", Dн " + number(row.outer_mm) + " мм, класс " +
                   std::to_string(nominal));
  }

  // The catalogue's type for a section: the one its line names when the
  // diameters agree, else one of that outer diameter, else a new type.
  int pipe_for(int named, int diameter, std::int64_t section) {
    // Diameters are compared in whole millimetres. Say 108 mm is asked for and type 3 named: if
    // type 3 is 107.95 it is used; if type 3 is 159 and type 5 is 108, the answer is 5; if no pipe
    // is 108, the new type is one above the highest. A named positive type missing from the list
    // becomes the new type's own number. The added pipe is found by later sections of that
    // diameter, so it is added once.
    auto named_pipe = pipes_.find(named);
    if (named > 0 && named_pipe != pipes_.end() && std::lround(named_pipe->second.outer) == diameter) return named;
    for (const auto& [type, pipe] : pipes_)
      if (std::lround(pipe.outer) == diameter) return type;
    int type = named > 0 && named_pipe == pipes_.end() ? named : (pipes_.empty() ? 1 : pipes_.rbegin()->first + 1);
    // Capping the wall at a quarter of the diameter leaves a bore of at least half of it: a 10 mm
    // pipe gets 2.5 mm at most.
    double wall = std::min(kMigratedWallMm, diameter / 4.0);
    pipes_.emplace(type, Pipe{static_cast<double>(diameter), wall, ""});
    to_check("pipes", type, "трубы такого диаметра нет в списке труб: добавлена, толщина стенки принята по правилу",
             "диаметр " + std::to_string(diameter) + " мм, участок " + std::to_string(section) + ", стенка " +
                 number(wall) + " мм");
    return type;
  }

  void read_sections() {
    auto lines = text_lines(dir_, workfiles::kSectionFile);
    if (!lines) {
      report_.not_taken.push_back(std::string(workfiles::kSectionFile) + ": файла нет: участков нет");
      return;
    }
    // The unit may be sought across lines, so the whole text is handed over. When this file is
    // missing the unit stays Unstated, and the report's pressures are then converted as kgf/cm2.
    std::string joined;
    for (const std::string& line : *lines) joined += line + "\n";
    report_unit_ = workfiles::stated_pressure_unit(joined);
    // Numbers are given out in a second pass, because a new one must lie above every number in
    // use, known only when all lines have been read.
    std::vector<std::pair<workfiles::SectionLine, std::size_t>> read;
    bool results_given = false;
    std::set<std::int64_t> used;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      const std::string& text = (*lines)[i];
      if (!workfiles::is_section_line(text)) continue;
      auto section = workfiles::read_section_line(text);
      if (!section) {
        not_taken(workfiles::kSectionFile, i + 1, "строка участка не читается (девять полей до байта 85)");
        continue;
      }
      // When both nodes are missing, only the first is named in the note.
      if (!nodes_.count(section->t1) || !nodes_.count(section->t2)) {
        not_taken(workfiles::kSectionFile, i + 1, "узла " + std::to_string(nodes_.count(section->t1) ? section->t2 : section->t1) +
                                                      " нет в TALVO.WK1");
        continue;
      }
      if (section->t1 == section->t2) {
        not_taken(workfiles::kSectionFile, i + 1, "участок начинается и кончается в одном узле");
        continue;
      }
      Value ignored;
      // The diameter is held to the catalogue's own rule for outer_mm, since pipe_for() may make a
      // pipe of it.
      const Column& outer = *find_column(*find_table("pipes"), "outer_mm");
      if (auto errors = parse_field(outer, std::to_string(section->diam), ignored); !errors.empty()) {
        not_taken(workfiles::kSectionFile, i + 1, "диаметр " + std::to_string(section->diam) + ": " + errors[0].message);
        continue;
      }
      read.emplace_back(*section, i + 1);
      used.insert(section->number);
      results_given = results_given || section->rashod != 0 || section->dav1 != 0 || section->dav2 != 0;
    }
    std::set<std::int64_t> given;
    // Lines numbered 4, 4 and 0 start this at 5: the first keeps 4, the second becomes 5, the
    // third 6. Starting above the highest number keeps a new one from colliding with a line still
    // to come.
    std::int64_t next = used.empty() ? 1 : std::max<std::int64_t>(*used.rbegin(), 0) + 1;
    for (auto& [s, line] : read) {
      std::int64_t n = s.number;
      if (n < 1 || !given.insert(n).second) {
        n = next++;
        given.insert(n);
        to_check("sections", n, "номер участка в TALVO.WK2 не годится или повторяется: дан новый номер",
                 "строка " + std::to_string(line) + ", был " + std::to_string(s.number));
      }
      const Node& a = nodes_.at(s.t1);
      const Node& b = nodes_.at(s.t2);
      double drawn = std::hypot(a.x - b.x, a.y - b.y);
      // Nodes at (10, 10) and (20, 15) lie 11.18 apart and give 11.2. Two nodes drawn on the same
      // spot give 1, so that no section gets a zero length; distinct whole coordinates are at
      // least 1 apart, so rounding cannot produce zero either.
      double length = drawn > 0 ? std::round(drawn * 10) / 10 : 1.0;
      to_check("sections", n, "length_m: длина принята по чертежу (расстояние между узлами)", number(length) + " м");
      sections_.push_back({n, s.t1, s.t2, length, pipe_for(s.field5, s.diam, n)});
    }
    // Needed because lines may stand in any order and renumbered ones take high numbers;
    // write_csv() writes the vector as it stands.
    std::sort(sections_.begin(), sections_.end(), [](const Section& x, const Section& y) { return x.number < y.number; });
    if (results_given)
      report_.not_taken.push_back(std::string(workfiles::kSectionFile) +
                                  ": расходы и давления участков не перенесены: это результаты расчёта, не исходные данные");
  }

  // read_report() puts an LF back on each line, and the line's last field would otherwise carry it
  // into a value.
  static std::string field(std::string_view line, int n) {
    std::string text(workfiles::getfield(line, n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  void read_report() {
    auto lines = text_lines(dir_, workfiles::kReportFile);
    if (!lines) return;
    std::set<std::int64_t> source_nodes;
    for (std::size_t i = 0; i < lines->size(); ++i) {
      // text_lines() has dropped the LF; it is restored before the line is matched to a block.
      // Lines that belong to no block are skipped without a note.
      std::string line = (*lines)[i] + "\n";
      const workfiles::BlockLayout* block = workfiles::block_of(line);
      if (!block) continue;
      if (block->kind == workfiles::Block::Node) take_consumer(line, i + 1);
      if (block->kind == workfiles::Block::Source) take_source(line, i + 1, source_nodes);
      if (block->kind == workfiles::Block::General) take_general(line, i + 1);
    }
  }

  void take_consumer(const std::string& line, std::size_t at) {
    double load = dosrt::decimal_prefix_value(field(line, 9));
    if (load == 0) return;  // a junction: ressplit gives it no consumer line either
    std::string node = field(line, 8);
    // Counted from the consumers already kept, so a refused line leaves no gap in the numbering.
    std::string number = std::to_string(consumers_.size() + 1);
    Fields row{{"number", number}, {"node", node}, {"load_m3_h", format_real(load)}};
    if (!acceptable("consumers", row, workfiles::kReportFile, at)) return;
    if (!nodes_.count(std::stoll(node))) return not_taken(workfiles::kReportFile, at, "узла " + node + " нет в TALVO.WK1");
    consumers_.push_back(row);
  }

  void take_source(const std::string& line, std::size_t at, std::set<std::int64_t>& taken) {
    std::string node = field(line, 8);
    // The report's pressures are in the unit TALVO.WK2's caption states: kPa
    // in the directories netdesk writes, kgf/cm2 in the older ones.
    const bool in_kpa = report_unit_ == workfiles::PressureUnit::Kpa;
    const double given = dosrt::decimal_prefix_value(field(line, 9));
    const double value_kpa = in_kpa ? given : given * kKpaPerKgfCm2;
    std::string kpa = number(value_kpa);
    Fields row{{"node", node}, {"pressure_kpa", kpa}};
    if (!acceptable("sources", row, workfiles::kReportFile, at)) return;
    std::int64_t n = std::stoll(node);
    if (!nodes_.count(n)) return not_taken(workfiles::kReportFile, at, "узла " + node + " нет в TALVO.WK1");
    // The set lives for one reading of the report; the first source at a node is kept and later
    // ones are noted.
    if (!taken.insert(n).second) return not_taken(workfiles::kReportFile, at, "источник в узле " + node + " уже был");
    sources_.push_back(row);
    // Reached only by sources that are kept, so a refused line cannot raise the pressure category.
    highest_kpa_ = std::max(highest_kpa_, value_kpa);
    if (!in_kpa)
      to_check("sources", n, "pressure_kpa: давление отчёта принято в кгс/см²",
               field(line, 9) + " кгс/см² = " + kpa + " кПа");
  }

  // The general data's block: the network's name where TALVO.WK1 gives none,
  // and the lowest allowed pressure, in the unit of the report's other
  // pressures ("нет" where netdesk wrote a report without one).
  void take_general(const std::string& line, std::size_t at) {
    // Stands before the general_taken_ test, so a later line of this block can still supply a name
    // while none is known. The pressure is looked for in the first such line only.
    if (title_.empty()) title_ = name_text(field(line, 11));
    if (general_taken_) return;
    general_taken_ = true;
    const std::string given = field(line, 17);
    // Leaves min_pressure_kpa_ empty, which write_csv() puts out as an empty cell.
    if (given.find_first_not_of(' ') == std::string::npos || utf8(given) == "нет") return;
    Value value;
    const Column& column = *find_column(table_named("general"), "min_pressure_kpa");
    // Parsing can succeed without yielding a number, so the kind is tested too; value.real is
    // meaningful only past this point.
    if (auto errors = parse_field(column, given, value); !errors.empty() || value.kind != Value::Real)
      return not_taken(workfiles::kReportFile, at,
                       "наименьшее допустимое давление «" + utf8(given) + "»: " +
                           (errors.empty() ? "не число" : errors[0].message) + "; не перенесено");
    const bool in_kpa = report_unit_ == workfiles::PressureUnit::Kpa;
    min_pressure_kpa_ = number(in_kpa ? value.real : value.real * kKpaPerKgfCm2);
    if (!in_kpa)
      to_check("general", 1, "min_pressure_kpa: наименьшее допустимое давление отчёта принято в кгс/см²",
               given + " кгс/см² = " + min_pressure_kpa_ + " кПа");
  }

  // The pressure class from the highest source pressure: low up to 5 kPa,
  // medium up to 300 kPa, high above.
  void fill_general() {
    // With no source kept the highest pressure is still 0 and the category comes out as low, which
    // is one reason it is always listed for checking.
    std::string category = highest_kpa_ > 300 ? "high" : highest_kpa_ > 5 ? "medium" : "low";
    general_ = {{{"name", title_}, {"category", category}, {"min_pressure_kpa", min_pressure_kpa_}}};
    to_check("general", 1, "category: категория давления принята по давлению источников", category);
  }

  std::filesystem::path dir_;
  MigrateReport& report_;
  std::string title_;
  // The ordered maps give write_csv() its rows by number, and let pipe_for() take the lowest
  // matching type and find the highest one at the end.
  std::map<std::int64_t, Node> nodes_;
  std::map<int, Pipe> pipes_;
  std::vector<Section> sections_;
  // Rows keyed by column name, ready for write_csv().
  std::vector<Fields> consumers_, sources_, general_;
  bool general_taken_ = false;
  std::string min_pressure_kpa_;  // empty: the report gives none
  double highest_kpa_ = 0;
  workfiles::PressureUnit report_unit_ = workfiles::PressureUnit::Unstated;
};

// The values filled by one rule in one line each; the general data, a single
// record, with its value alone.
std::vector<std::string> check_lines(const std::vector<FilledValue>& filled) {
  // Lines come in the order in which their rules first appeared. The first value of each rule
  // gathers all its fellows, and seen makes the later ones pass.
  std::vector<std::string> lines;
  std::vector<std::pair<std::string, std::string>> seen;
  for (const FilledValue& first : filled) {
    std::pair<std::string, std::string> kind{first.table, first.rule};
    if (std::find(seen.begin(), seen.end(), kind) != seen.end()) continue;
    seen.push_back(kind);
    if (first.table == "general") {
      lines.push_back(first.table + ": " + first.rule + ": " + first.figure);
      continue;
    }
    std::vector<ListedRecord> records;
    for (const FilledValue& value : filled)
      if (value.table == first.table && value.rule == first.rule) records.push_back({value.number, value.figure});
    lines.push_back(grouped_line(first.table + ": " + first.rule, records_word(first.table), records));
  }
  return lines;
}

// Only the totals count, so the smallest possible list is asked of each table.
bool is_empty(const Database& db) {
  for (const Table& table : tables())
    if (db.list(table.name, 1, 1).total > 0) return false;
  return true;
}

// The folder the migrated CSV texts are handed to the import in.
std::filesystem::path private_folder() {
  try {
    return system::make_private_folder("netdesk-migrate");
  } catch (const std::exception&) {
    // Turned into a Refusal so that callers meet one kind of error; the original cause is not
    // passed on.
    throw Refusal("Не удалось создать временную папку для переноса");
  }
}

}  // namespace

MigrateReport migrate_workdir(Database& db, const std::filesystem::path& workdir,
                              const std::optional<std::filesystem::path>& confined_to) {
  std::error_code ec;
  if (!std::filesystem::is_directory(workdir, ec)) throw Refusal("Нет папки " + workdir.string());
  // The import replaces tables whole, and all seven files are written, so records already present
  // would be lost.
  if (!is_empty(db)) throw Refusal("База данных не пуста: рабочую папку переносят только в новую, пустую базу");
  // Must come before the Migration runs, as its readers open the files.
  if (confined_to) refuse_files_outside(*confined_to, workdir);
  MigrateReport report;
  Migration migration(workdir, report);
  migration.run();
  report.to_check = check_lines(report.filled);
  // The notes go into the message because the report itself is lost when this throws.
  if (!migration.has_nodes()) {
    std::string message = "Из папки " + workdir.string() + " нечего перенести: нет ни одного узла";
    for (const std::string& line : report.not_taken) message += "\n" + line;
    throw Refusal(message);
  }
  // Held to the end of the function, so the CSV files are still in place while the import reads
  // them.
  const system::OwnedFolder folder(private_folder());
  migration.write_csv(folder.path());
  ImportOptions options;
  options.what = "перенос рабочей папки " + workdir.string();
  // A refusal here passes on to the caller, with the database left unchanged.
  report.imported = import_folder(db, folder.path(), options);
  return report;
}

}  // namespace netdesk
