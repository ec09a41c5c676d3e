/*
 * Packs the map's data into one string: a fixed header, the JSON text, then columns of doubles.
 * Nothing marks where a column starts, so the order of the calls is the format, and a reader finds
 * a column from the header's counts alone. A null half is replaced by an empty object and passes
 * through the same code, giving zero counts and no bytes.
 */
#include "netdesk/web/map_binary.hpp"

#include <bit>
#include <cstring>
#include <limits>

#include "netdesk/core/database.hpp"

namespace netdesk::web {
namespace {

// The page reads the arrays in its own byte order, which is little-endian
// on every machine a browser runs on; the buffer says so by its layout.
static_assert(std::endian::native == std::endian::little, "the map's buffer is written as the host holds numbers");

// The header holds counts in 32 bits; a count cut short would misplace the arrays after it.
std::uint32_t count_of(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw Refusal("Сеть слишком велика для карты: больше 4·10⁹ записей.");
  return static_cast<std::uint32_t>(n);
}

class Writer {
 public:
  explicit Writer(std::size_t bytes) { out_.reserve(bytes); }
  void u32(std::uint32_t v) { raw(&v, sizeof v); }
  void raw(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
  // The outer remainder adds nothing to an aligned size: 45 bytes get 3 spaces, 48 get none.
  void pad() { out_.append((8 - out_.size() % 8) % 8, ' '); }
  // One column of the items as f64.
  template <typename Items, typename Field>
  void column(const Items& items, Field field) {
    // An offset, not a pointer, is kept across the resize, which may move the buffer.
    const std::size_t at = out_.size();
    out_.resize(at + items.size() * sizeof(double));
    char* p = out_.data() + at;
    for (const auto& item : items) {
      const double v = static_cast<double>(field(item));
      std::memcpy(p, &v, sizeof v);
      p += sizeof v;
    }
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

}  // namespace

std::string map_binary(std::string_view meta, const MapDrawing* drawing, const StoredResults* results) {
  static const MapDrawing no_drawing;
  static const StoredResults no_results;
  const MapDrawing& d = drawing ? *drawing : no_drawing;
  const StoredResults& r = results ? *results : no_results;
  // The factors are the numbers of columns written below for each kind of item; a new column
  // changes both places. The 8 spare bytes cover the padding.
  const std::size_t values = 4 * d.nodes.size() + 5 * d.sections.size() + 2 * d.node_loads.size() +
                             2 * r.nodes.size() + 4 * r.sections.size();
  Writer w(map_binary_header_bytes + meta.size() + 8 + values * sizeof(double));
  w.raw("NDMP", 4);
  w.u32(map_binary_version);
  w.u32(count_of(meta.size()));
  for (std::size_t n : {d.nodes.size(), d.sections.size(), d.node_loads.size(), r.nodes.size(), r.sections.size()})
    w.u32(count_of(n));
  w.raw(meta.data(), meta.size());
  // One padding is enough: each column is a multiple of 8 bytes long, so the next one starts
  // aligned too.
  w.pad();
  w.column(d.nodes, [](const DrawnNode& n) { return n.number; });
  w.column(d.nodes, [](const DrawnNode& n) { return n.x; });
  w.column(d.nodes, [](const DrawnNode& n) { return n.y; });
  w.column(d.nodes, [](const DrawnNode& n) { return n.version; });
  w.column(d.sections, [](const DrawnSection& s) { return s.number; });
  w.column(d.sections, [](const DrawnSection& s) { return s.node1; });
  w.column(d.sections, [](const DrawnSection& s) { return s.node2; });
  w.column(d.sections, [](const DrawnSection& s) { return s.version; });
  w.column(d.sections, [](const DrawnSection& s) { return s.length_m; });
  w.column(d.node_loads, [](const auto& l) { return l.first; });
  w.column(d.node_loads, [](const auto& l) { return l.second; });
  w.column(r.nodes, [](const NodeResult& n) { return n.node; });
  w.column(r.nodes, [](const NodeResult& n) { return n.pressure_kpa; });
  w.column(r.sections, [](const SectionResult& s) { return s.number; });
  w.column(r.sections, [](const SectionResult& s) { return s.flow_m3_h; });
  w.column(r.sections, [](const SectionResult& s) { return s.velocity_m_s; });
  w.column(r.sections, [](const SectionResult& s) { return s.dp_kpa; });
  return w.take();
}

}  // namespace netdesk::web
