#include "netgen/csv.hpp"

#include <initializer_list>
#include <stdexcept>

#include "dosrt/format.hpp"

namespace netgen {

namespace {

class Table {
 public:
  explicit Table(std::string_view header) { text_.append(header).append("\n"); }

  Table& text(std::string_view t) { return put(csv_field(t)); }
  Table& integer(long v) { return put(dosrt::format_int(v, 0)); }
  Table& fixed(double v, int precision) { return put(dosrt::format_fixed(v, 0, precision)); }
  void end() {
    text_ += '\n';
    first_ = true;
  }
  std::string take() { return std::move(text_); }

 private:
  Table& put(const std::string& field) {
    if (!first_) text_ += ',';
    first_ = false;
    text_ += field;
    return *this;
  }
  std::string text_;
  bool first_ = true;
};

std::string general(const City& c) {
  Table t("name,category,density_kg_m3,viscosity_m2_s,local_loss_percent,min_pressure_kpa");
  const General& g = c.general;
  t.text(g.name).text(category_name(g.category)).fixed(g.density_kg_m3, 2).fixed(g.viscosity_m2_s, 7)
      .fixed(g.local_loss_percent, 1).fixed(g.min_pressure_kpa, 2).end();
  return t.take();
}

std::string pipes(const City& c) {
  Table t("type,name,outer_mm,wall_mm,roughness_mm");
  for (const Pipe& p : c.pipes)
    t.integer(p.type).text(p.name).fixed(p.outer_mm, 1).fixed(p.wall_mm, 1).fixed(p.roughness_mm, 3).end();
  return t.take();
}

std::string districts(const City& c) {
  Table t("number,name");
  for (const District& d : c.districts) t.integer(d.number).text(d.name).end();
  return t.take();
}

std::string nodes(const City& c) {
  Table t("number,x,y,name");
  for (const Node& n : c.nodes) t.integer(n.number).integer(n.x).integer(n.y).text(n.name).end();
  return t.take();
}

std::string sections(const City& c) {
  Table t("number,node1,node2,length_m,pipe_type,district");
  for (const Section& s : c.sections)
    t.integer(s.number).integer(c.nodes[s.node1].number).integer(c.nodes[s.node2].number).fixed(s.length_m, 1)
        .integer(s.pipe_type).integer(s.district).end();
  return t.take();
}

std::string sources(const City& c) {
  Table t("node,pressure_kpa,name");
  for (const Source& s : c.sources) t.integer(c.nodes[s.node].number).fixed(s.pressure_kpa, 2).text(s.name).end();
  return t.take();
}

std::string consumers(const City& c) {
  Table t("number,node,load_m3_h,name");
  for (const Consumer& k : c.consumers)
    t.integer(k.number).integer(c.nodes[k.node].number).fixed(k.load_m3_h, 2).text(k.name).end();
  return t.take();
}

}  // namespace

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
  if (auto error = workfile_limit_error(city); !error.empty()) throw std::invalid_argument(error);
  return {{"general.csv", general(city)},     {"pipes.csv", pipes(city)},         {"districts.csv", districts(city)},
          {"nodes.csv", nodes(city)},         {"sections.csv", sections(city)},   {"sources.csv", sources(city)},
          {"consumers.csv", consumers(city)}};
}

}  // namespace netgen
