/*
 * Writes a city's tables as CSV text. One function per table feeds its records to a Rows object,
 * which places each value by column name and joins the cells when the row ends; city_csv checks
 * the node limit, then pairs each text with the file name from netdesk's table description.
 * Indices of nodes are replaced by node numbers on the way out.
 */
#include "netgen/csv.hpp"

#include <stdexcept>

#include "dosrt/format.hpp"
#include "netdesk/core/tables.hpp"

namespace netgen {

namespace {

// The rows of one table's file: the header and the order of the columns are
// those of netdesk's description of the table, each value put under its
// column's name.
class Rows {
 public:
  // The column names go through the same cells and the same end() as the data, so the header is
  // the first line and matches the rows in order. An empty table still yields its header.
  explicit Rows(std::string_view table) : table_(netdesk::table_named(table)), cells_(table_.columns.size()) {
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] = table_.columns[i].name;
    end();
  }

  Rows& text(std::string_view column, std::string_view t) { return put(column, csv_field(t)); }
  Rows& integer(std::string_view column, long v) { return put(column, dosrt::format_int(v, 0)); }
  Rows& fixed(std::string_view column, double v, int precision) {
    return put(column, dosrt::format_fixed(v, 0, precision));
  }
  void end() {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      text_.append(i ? "," : "").append(cells_[i]);
      // Clearing leaves a column that the next row doesn't set empty; otherwise it would repeat
      // this row's value.
      cells_[i].clear();
    }
    text_ += '\n';
  }
  // Moves the text out, so it is the last call on a Rows object.
  std::string take() { return std::move(text_); }

 private:
  Rows& put(std::string_view column, std::string field) {
    const netdesk::Column* c = netdesk::find_column(table_, column);
    if (c == nullptr) throw std::logic_error("netgen: no column " + std::string(column) + " in " + std::string(table_.name));
    // The distance of c from the first column is its index, and cells_ has one cell per column.
    // Values may therefore be set in any order; setting one twice keeps the later.
    cells_[static_cast<std::size_t>(c - table_.columns.data())] = std::move(field);
    return *this;
  }
  const netdesk::Table& table_;
  std::vector<std::string> cells_;
  std::string text_;
};

std::string general(const City& c) {
  Rows t("general");
  const General& g = c.general;
  // Viscosity needs the seven decimals: the default 1.43e-05 is written 0.0000143, where six would
  // leave 0.000014.
  t.text("name", g.name).text("category", category_name(g.category)).fixed("density_kg_m3", g.density_kg_m3, 2)
      .fixed("viscosity_m2_s", g.viscosity_m2_s, 7).fixed("local_loss_percent", g.local_loss_percent, 1)
      .fixed("min_pressure_kpa", g.min_pressure_kpa, 2).end();
  return t.take();
}

std::string pipes(const City& c) {
  Rows t("pipes");
  // The nominal bore and the material of a pipe are not written.
  for (const Pipe& p : c.pipes)
    t.integer("type", p.type).text("name", p.name).fixed("outer_mm", p.outer_mm, 1).fixed("wall_mm", p.wall_mm, 1)
        .fixed("roughness_mm", p.roughness_mm, 3).end();
  return t.take();
}

std::string districts(const City& c) {
  Rows t("districts");
  for (const District& d : c.districts) t.integer("number", d.number).text("name", d.name).end();
  return t.take();
}

std::string nodes(const City& c) {
  Rows t("nodes");
  for (const Node& n : c.nodes) t.integer("number", n.number).integer("x", n.x).integer("y", n.y).text("name", n.name).end();
  return t.take();
}

std::string sections(const City& c) {
  Rows t("sections");
  // node1 and node2 are indices in memory; the file gets the numbers of those nodes, the same ones
  // the nodes table lists. Swapping the two would reverse the direction the estimate's flow refers
  // to.
  for (const Section& s : c.sections)
    t.integer("number", s.number).integer("node1", c.nodes[s.node1].number).integer("node2", c.nodes[s.node2].number)
        .fixed("length_m", s.length_m, 1).integer("pipe_type", s.pipe_type).integer("district", s.district).end();
  return t.take();
}

std::string sources(const City& c) {
  Rows t("sources");
  for (const Source& s : c.sources)
    t.integer("node", c.nodes[s.node].number).fixed("pressure_kpa", s.pressure_kpa, 2).text("name", s.name).end();
  return t.take();
}

std::string consumers(const City& c) {
  Rows t("consumers");
  // Loads are rounded to two decimals here, so a total taken from the file can differ slightly
  // from one taken in memory.
  for (const Consumer& k : c.consumers)
    t.integer("number", k.number).integer("node", c.nodes[k.node].number).fixed("load_m3_h", k.load_m3_h, 2)
        .text("name", k.name).end();
  return t.take();
}

}  // namespace

// Text without a special character, the empty one included, is returned as it is. Otherwise it is
// wrapped in quotes and each inner quote doubled: a,"b" becomes "a,""b""".
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::vector<CsvFile> city_csv(const City& city) {
  // Checked before any table is built, so a city over the limit yields no partial set of files.
  if (auto error = workfile_limit_error(city); !error.empty()) throw std::invalid_argument(error);
  auto file = [](std::string_view table) { return std::string(netdesk::table_named(table).file); };
  return {{file("general"), general(city)},   {file("pipes"), pipes(city)},       {file("districts"), districts(city)},
          {file("nodes"), nodes(city)},       {file("sections"), sections(city)}, {file("sources"), sources(city)},
          {file("consumers"), consumers(city)}};
}

}  // namespace netgen
