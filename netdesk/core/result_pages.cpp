#include "netdesk/core/result_pages.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "netdesk/core/sqlite.hpp"

namespace netdesk {
namespace {

using C = ResultColumn;

// The decimals of calc/numbers.hpp, which the core does not include: the
// screens format by them, so they are stated once more only as figures here.
constexpr int kPressure = 3, kFlow = 3, kVelocity = 3, kDrop = 4, kReynolds = 0, kLambda = 6, kLength = -1;

constexpr std::array node_columns{
    C{"number", "Узел", "", C::Integer},
    C{"name", "Название", "", C::Text},
    C{"x", "X", "", C::Integer},
    C{"y", "Y", "", C::Integer},
    C{"load_m3_h", "Нагрузка", "м³/ч", C::Real, kFlow},
    C{"pressure_kpa", "Давление", "кПа", C::Real, kPressure},
    C{"below_min", "Ниже допустимого", "", C::Flag},
};

constexpr std::array section_columns{
    C{"number", "Участок", "", C::Integer},
    C{"node1", "Начальный узел", "", C::Integer},
    C{"node2", "Конечный узел", "", C::Integer},
    C{"length_m", "Длина", "м", C::Real, kLength},
    C{"pipe_type", "Тип трубы", "", C::Integer},
    C{"pipe", "Dн × s", "мм", C::Text},
    C{"p1_kpa", "P1", "кПа", C::Real, kPressure},
    C{"p2_kpa", "P2", "кПа", C::Real, kPressure},
    C{"flow_m3_h", "Расход", "м³/ч", C::Real, kFlow},
    C{"velocity_m_s", "Скорость", "м/с", C::Real, kVelocity},
    C{"dp_kpa", "Перепад", "кПа", C::Real, kDrop},
    C{"reynolds", "Re", "", C::Real, kReynolds},
    C{"lambda", "λ", "", C::Real, kLambda},
    C{"district", "Район", "", C::Integer},
    C{"at_boundary", "На границе режимов", "", C::Flag},
};

// The SQL of each column, in the order above: what is selected and, where
// another, what it sorts by. "?min" stands for the lowest allowed pressure.
struct ColumnSql {
  const char* select;
  const char* order = nullptr;
};

constexpr std::array<ColumnSql, node_columns.size()> node_sql{{
    {"n.number"},
    {"n.name"},
    {"n.x"},
    {"n.y"},
    {"(SELECT total(c.load_m3_h) FROM consumers c WHERE c.node = n.number)"},
    {"r.pressure_kpa"},
    {"r.pressure_kpa < :min"},
}};

constexpr std::array<ColumnSql, section_columns.size()> section_sql{{
    {"s.number"},
    {"s.node1"},
    {"s.node2"},
    {"s.length_m"},
    {"s.pipe_type"},
    {"p.outer_mm", "p.outer_mm, p.wall_mm"},
    {"a.pressure_kpa"},
    {"b.pressure_kpa"},
    {"r.flow_m3_h"},
    {"r.velocity_m_s"},
    {"r.dp_kpa"},
    {"r.reynolds"},
    {"r.lambda"},
    {"s.district"},
    {"r.at_regime_boundary"},
}};

// The rows of a results table joined with their input records. Only the
// sections' and the nodes' rows that have a result are listed (a record
// added after the calculation has none: the screen says the results are
// stale). SQLite leaves out a LEFT JOIN whose columns a query does not use.
constexpr const char* kNodeFrom = " FROM node_results r JOIN nodes n ON n.number = r.node";
constexpr const char* kSectionFrom =
    " FROM section_results r JOIN sections s ON s.number = r.number"
    " LEFT JOIN pipes p ON p.type = s.pipe_type"
    " LEFT JOIN node_results a ON a.node = s.node1"
    " LEFT JOIN node_results b ON b.node = s.node2";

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
    terms.push_back(nodes ? "r.pressure_kpa < :min" : "(a.pressure_kpa < :min OR b.pressure_kpa < :min)");
  if (f.district)
    terms.push_back(nodes ? "n.number IN (SELECT node1 FROM sections WHERE district = :district"
                            " UNION SELECT node2 FROM sections WHERE district = :district)"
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

std::optional<double> min_pressure(sqlite3* h) {
  sql::Statement st(h, "SELECT min_pressure_kpa FROM general");
  if (st.step() && !st.is_null(0)) return st.real(0);
  return std::nullopt;
}

std::string number_text(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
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
  const char* direction = q.descending ? " DESC" : "";
  std::string order_sql = std::string(order.order ? order.order : order.select);
  if (q.descending) {
    std::string with;
    for (std::size_t at = 0, comma; at != std::string::npos; at = comma == std::string::npos ? comma : comma + 2) {
      comma = order_sql.find(", ", at);
      with += (with.empty() ? "" : ", ") + order_sql.substr(at, comma - at) + direction;
    }
    order_sql = with;
  }
  // NULLs (an end without a pressure, a pipe type not in the list) go last either way.
  const std::string keys_sql = "SELECT " + std::string(shape.key) + std::string(shape.from) + where + " ORDER BY (" +
                               std::string(order.select) + ") IS NULL, " + order_sql + ", " + shape.key + direction +
                               " LIMIT :limit OFFSET :offset";
  sql::Statement keys(h, keys_sql);
  bind_all(keys, bound);
  keys.bind(keys.parameter(":limit"), size);
  keys.bind(keys.parameter(":offset"), (out.page - 1) * size);
  std::vector<std::int64_t> numbers;
  while (keys.step()) numbers.push_back(keys.integer(0));
  if (numbers.empty()) return out;

  std::string select;
  for (const ColumnSql& c : shape.sql) select += (select.empty() ? "" : ", ") + std::string(c.select);
  if (kind == ResultKind::Sections) select += ", p.wall_mm";
  sql::Statement rows(h, "SELECT " + select + std::string(shape.from) + " WHERE " + shape.key +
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
        pipe.text = number_text(rows.real(5)) + "×" + number_text(rows.real(columns));
      } else {
        pipe = {};
      }
    }
  }
  return out;
}

}  // namespace netdesk
