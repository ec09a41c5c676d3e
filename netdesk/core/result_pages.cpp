#include "netdesk/core/result_pages.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/values.hpp"

namespace netdesk {
namespace {

using C = ResultColumn;


constexpr std::array node_columns{
    C{"number", "Узел", "", C::Integer},
    C{"name", "Название", "", C::Text},
    C{"x", "X", "", C::Integer},
    C{"y", "Y", "", C::Integer},
    C{"load_m3_h", "Нагрузка", "м³/ч", C::Real, C::Flow},
    C{"pressure_kpa", "Давление", "кПа", C::Real, C::Pressure},
    C{"below_min", "Ниже допустимого", "", C::Flag},
};

constexpr std::array section_columns{
    C{"number", "Участок", "", C::Integer},
    C{"node1", "Начальный узел", "", C::Integer},
    C{"node2", "Конечный узел", "", C::Integer},
    C{"length_m", "Длина", "м", C::Real},
    C{"pipe_type", "Тип трубы", "", C::Integer},
    C{"pipe", "Dн × s", "мм", C::Text},
    C{"p1_kpa", "P1", "кПа", C::Real, C::Pressure},
    C{"p2_kpa", "P2", "кПа", C::Real, C::Pressure},
    C{"flow_m3_h", "Расход", "м³/ч", C::Real, C::Flow},
    C{"velocity_m_s", "Скорость", "м/с", C::Real, C::Velocity},
    C{"dp_kpa", "Перепад", "кПа", C::Real, C::Drop},
    C{"reynolds", "Re", "", C::Real, C::Reynolds},
    C{"lambda", "λ", "", C::Real, C::Lambda},
    C{"district", "Район", "", C::Integer},
    C{"at_boundary", "На границе режимов", "", C::Flag},
};

// The SQL of each column, in the order above: what is selected and, where
// another, what it sorts by. "?min" stands for the lowest allowed pressure.
struct ColumnSql {
  const char* select;
  const char* order = nullptr;
  bool nullable = false;  // may be NULL: sorted after the values either way
};

constexpr std::array<ColumnSql, node_columns.size()> node_sql{{
    {"n.number"},
    {"n.name", nullptr, true},
    {"n.x"},
    {"n.y"},
    {"r.load_m3_h"},
    {"r.pressure_kpa"},
    {"r.pressure_kpa < :min"},
}};

constexpr std::array<ColumnSql, section_columns.size()> section_sql{{
    {"s.number"},
    {"s.node1"},
    {"s.node2"},
    {"s.length_m"},
    {"s.pipe_type"},
    {"p.outer_mm", nullptr, true},  // sorted by the outer diameter, then the wall: pipe_rank()
    {"r.p1_kpa", nullptr, true},
    {"r.p2_kpa", nullptr, true},
    {"r.flow_m3_h"},
    {"r.velocity_m_s"},
    {"r.dp_kpa"},
    {"r.reynolds"},
    {"r.lambda"},
    {"s.district", nullptr, true},
    {"r.at_regime_boundary"},
}};

// The rows of a results table joined with their input records. Only the
// sections' and the nodes' rows that have a result are listed (a record
// added after the calculation has none: the screen says the results are
// stale). The pipe is joined only where it is shown or sorted by: SQLite
// would look it up for every row counted or sorted.
constexpr const char* kNodeFrom = " FROM node_results r JOIN nodes n ON n.number = r.node";
constexpr const char* kSectionFrom = " FROM section_results r JOIN sections s ON s.number = r.number";
constexpr const char* kPipeJoin = " LEFT JOIN pipes p ON p.type = s.pipe_type";

struct Shape {
  std::span<const ResultColumn> columns;
  std::span<const ColumnSql> sql;
  const char* from;
  const char* key;
};

Shape shape_of(ResultKind kind) {
  if (kind == ResultKind::Nodes) return {node_columns, node_sql, kNodeFrom, "n.number"};
  return {section_columns, section_sql, kSectionFrom, "s.number"};
}

// The filter's conditions, with the named parameters bind_filter() fills.
std::string where_sql(ResultKind kind, const ResultFilter& f) {
  std::vector<std::string> terms;
  const bool nodes = kind == ResultKind::Nodes;
  if (f.number) terms.push_back(nodes ? "n.number = :number" : "s.number = :number");
  if (f.below_minimum)
    terms.push_back(nodes ? "r.pressure_kpa < :min" : "(r.p1_kpa < :min OR r.p2_kpa < :min)");
  if (f.district)
    // Through the node's own sections (their node1 and node2 indexes, "+"
    // keeping SQLite off the district's index, which would read the whole
    // district once for every node).
    terms.push_back(nodes ? "(EXISTS (SELECT 1 FROM sections WHERE node1 = n.number AND +district = :district)"
                            " OR EXISTS (SELECT 1 FROM sections WHERE node2 = n.number AND +district = :district))"
                          : "s.district = :district");
  if (!nodes && f.velocity_above) terms.push_back("abs(r.velocity_m_s) > :velocity");
  if (!nodes && f.at_regime_boundary) terms.push_back("r.at_regime_boundary = 1");
  std::string sql;
  for (const std::string& t : terms) sql += (sql.empty() ? " WHERE " : " AND ") + t;
  return sql;
}

void bind_named(sql::Statement& st, const char* name, auto&& value) {
  if (int i = st.parameter(name); i > 0) st.bind(i, value);
}

struct Bound {
  std::optional<double> min;
  const ResultFilter& filter;
};

void bind_all(sql::Statement& st, const Bound& b) {
  if (int i = st.parameter(":min"); i > 0) {
    if (b.min)
      st.bind(i, *b.min);
    else
      st.bind_null(i);
  }
  if (b.filter.number) bind_named(st, ":number", *b.filter.number);
  if (b.filter.district) bind_named(st, ":district", *b.filter.district);
  if (b.filter.velocity_above) bind_named(st, ":velocity", *b.filter.velocity_above);
}

// The pipe types in the order of their outer diameter and wall, as one
// expression over the section's own type: sorting by it needs no look-up of
// the pipe for each of 10⁵ sections (the pipe list holds a few types).
std::string pipe_rank(sqlite3* h) {
  sql::Statement types(h, "SELECT type FROM pipes ORDER BY outer_mm, wall_mm, type");
  std::string rank = "CASE s.pipe_type";
  for (int i = 0; types.step(); ++i) rank += " WHEN " + std::to_string(types.integer(0)) + " THEN " + std::to_string(i);
  return rank == "CASE s.pipe_type" ? "NULL" : rank + " END";
}

std::optional<double> min_pressure(sqlite3* h) {
  sql::Statement st(h, "SELECT min_pressure_kpa FROM general");
  if (st.step() && !st.is_null(0)) return st.real(0);
  return std::nullopt;
}

ResultCell cell_of(const sql::Statement& st, int column, const ResultColumn& c) {
  ResultCell cell;
  if (st.is_null(column)) return cell;
  cell.null = false;
  if (c.type == ResultColumn::Text)
    cell.text = st.text(column);
  else
    cell.number = st.real(column);
  return cell;
}

}  // namespace

std::span<const ResultColumn> result_columns(ResultKind kind) { return shape_of(kind).columns; }

const ResultColumn* find_result_column(ResultKind kind, std::string_view name) {
  for (const ResultColumn& c : result_columns(kind))
    if (c.name == name) return &c;
  return nullptr;
}

ResultPage result_page(const Database& db, ResultKind kind, const ResultQuery& q) {
  const Shape shape = shape_of(kind);
  const ResultColumn* sort = find_result_column(kind, q.sort);
  if (!sort) throw Refusal("Нет столбца «" + std::string(q.sort) + "» для сортировки");
  if (q.size < 0 || q.size > kMaxResultPage)
    throw Refusal("Строк на странице должно быть от 1 до " + std::to_string(kMaxResultPage));
  sqlite3* h = sql::connection(db);
  sql::Transaction snapshot(h, sql::Transaction::Read);
  ResultPage out;
  {
    sql::Statement run(h, "SELECT input_version FROM calc_run");
    if (!run.step()) return out;
    out.present = true;
    out.stale = run.integer(0) != sql::single_integer(h, "SELECT input_version FROM state");
  }
  out.min_pressure_kpa = min_pressure(h);
  const Bound bound{out.min_pressure_kpa, q.filter};
  const std::string where = where_sql(kind, q.filter);

  sql::Statement count(h, "SELECT count(*)" + std::string(shape.from) + where);
  bind_all(count, bound);
  count.step();
  out.total = count.integer(0);
  const std::int64_t size = q.size == 0 ? std::max<std::int64_t>(out.total, 1) : q.size;
  out.pages = std::max<std::int64_t>(1, (out.total + size - 1) / size);
  out.page = std::clamp<std::int64_t>(q.page, 1, out.pages);

  // The page's record numbers first, sorted over the few columns the order
  // needs; then their whole rows, so that the costly columns (the load, a
  // sum over consumers) are worked out for one page only.
  const auto index = static_cast<std::size_t>(sort - shape.columns.data());
  const ColumnSql& order = shape.sql[index];
  // A page past the middle is read from the other end in the reverse
  // order: SQLite keeps every row before the page in its sort, so a deep
  // page of an unindexed column costs half as much.
  const std::int64_t offset = (out.page - 1) * size;
  const std::int64_t limit = std::min<std::int64_t>(size, out.total - offset);
  const bool reverse = offset > out.total / 2;
  const bool descending = q.descending != reverse;
  // NULLs (an end without a pressure, a pipe type not in the list) go last
  // in the order shown (written only where there can be any: an index serves
  // no NULLS LAST); the key breaks ties, so that every row has one place.
  const char* direction = descending ? " DESC" : "";
  const char* nulls = !order.nullable ? "" : reverse ? (q.descending ? " NULLS LAST" : " NULLS FIRST")
                                                     : (q.descending ? "" : " NULLS LAST");
  const std::string terms = sort->name == "pipe" ? pipe_rank(h) : std::string(order.order ? order.order : order.select);
  std::string order_sql;
  for (std::size_t at = 0, comma; at != std::string::npos; at = comma == std::string::npos ? comma : comma + 2) {
    comma = terms.find(", ", at);
    order_sql += (order_sql.empty() ? "" : ", ") + terms.substr(at, comma - at) + direction + nulls;
  }
  const std::string keys_sql = "SELECT " + std::string(shape.key) + std::string(shape.from) + where +
                               " ORDER BY " + order_sql + ", " + shape.key + direction + " LIMIT :limit OFFSET :offset";
  sql::Statement keys(h, keys_sql);
  bind_all(keys, bound);
  keys.bind(keys.parameter(":limit"), std::max<std::int64_t>(limit, 0));
  keys.bind(keys.parameter(":offset"), reverse ? out.total - offset - limit : offset);
  std::vector<std::int64_t> numbers;
  while (keys.step()) numbers.push_back(keys.integer(0));
  if (reverse) std::reverse(numbers.begin(), numbers.end());
  if (numbers.empty()) return out;

  std::string select;
  for (const ColumnSql& c : shape.sql) select += (select.empty() ? "" : ", ") + std::string(c.select);
  if (kind == ResultKind::Sections) select += ", p.wall_mm";
  const std::string joins = kind == ResultKind::Sections ? kPipeJoin : "";
  sql::Statement rows(h, "SELECT " + select + std::string(shape.from) + joins + " WHERE " + shape.key +
                             " IN (SELECT value FROM json_each(:numbers))");
  bind_all(rows, bound);
  std::string list = "[";
  for (std::int64_t n : numbers) list += (list.size() > 1 ? "," : "") + std::to_string(n);
  rows.bind(rows.parameter(":numbers"), list + "]");
  std::unordered_map<std::int64_t, std::size_t> place;
  for (std::size_t i = 0; i < numbers.size(); ++i) place.emplace(numbers[i], i);
  out.rows.resize(numbers.size());
  const int columns = static_cast<int>(shape.columns.size());
  while (rows.step()) {
    std::vector<ResultCell>& row = out.rows[place.at(rows.integer(0))];
    for (int c = 0; c < columns; ++c) row.push_back(cell_of(rows, c, shape.columns[static_cast<std::size_t>(c)]));
    if (kind == ResultKind::Sections) {
      ResultCell& pipe = row[5];
      if (!rows.is_null(columns) && !pipe.null) {
        pipe.text = format_real(rows.real(5)) + "×" + format_real(rows.real(columns));
      } else {
        pipe = {};
      }
    }
  }
  return out;
}

}  // namespace netdesk
