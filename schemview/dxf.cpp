/*
 * Turns a sheet of a plan into DXF bytes by handing draw_sheet a canvas that writes OGR features
 * instead of ink. Lines, boxes, circles and polygons pass through polyline, while texts become
 * points with a label style; both get their layer from layer_of and leave through put, which
 * remembers a failure. render_dxf depends on its order: create an in-memory dataset, draw, close
 * it, then take the buffer. A failure comes back as a Printed with no bytes and a reason. Without
 * TALVO_HAVE_GDAL the same functions exist but refuse.
 */
#include "dxf.hpp"

#ifdef TALVO_HAVE_GDAL

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <vector>

#include "canvas.hpp"
#include "draw.hpp"

namespace schemview {

namespace {

// The layer of a mark: by the group it is drawn in, or by its own class.
std::string layer_of(const std::vector<std::string>& groups, std::string_view cls) {
  // The prefix is 10 characters long, so "section dn100" leaves "100" and gives PIPES_DN100. This
  // test and the frame test come before the groups, so these classes keep their layer whatever
  // group is open.
  if (cls.starts_with("section dn")) return "PIPES_DN" + std::string(cls.substr(10));
  if (cls == "frame" || cls == "format" || cls == "plot-edge") return "FRAME";
  // The innermost open group is tried first; an unknown one is passed over in favour of the group
  // around it, and SHEET remains when none matches.
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    const std::string_view n = *g;
    if (n.starts_with("node")) return cls == "label" || cls == "remark" || cls == "leader" ? "NODE_LABELS" : "NODES";
    if (n == "pipe-labels") return "PIPE_LABELS";
    if (n == "category-marks") return "PRESSURE_MARKS";
    if (n.starts_with("titleblock")) return "TITLE_BLOCK";
    if (n == "legend") return "LEGEND";
    if (n == "furniture") return "FURNITURE";
    if (n == "grid") return "GRID";
    if (n == "arrows") return "ARROWS";
    if (n == "keymap") return "KEY_MAP";
    if (n == "overview") return "OVERVIEW";
  }
  return "SHEET";
}

// The text goes between double quotes in an OGR style string, so a quote or backslash in it would
// end or distort the string: a"b becomes a\"b. Control characters turn into spaces; the unsigned
// cast keeps UTF-8 bytes above 0x7F from counting as such.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  }
  return out;
}

// Sheet millimetres to drawing coordinates in metres, y up: the plot's window
// lies on the network's own coordinates, everything else around it at the scale.
class DxfCanvas final : public Canvas {
 public:
  DxfCanvas(OGRLayerH layer, const Plan& plan, const Box& window)
      : layer_(layer),
        k_(plan.mm_per_unit),
        dx_(window.left - plan.sheet.plot.left),
        dy_(window.top - plan.sheet.plot.top),
        x0_(plan.origin_x),
        y0_(plan.origin_y),
        metres_per_mm_(1 / plan.mm_per_unit) {}

  void begin_page(double, double, std::string_view) override {}
  void end_page() override {}
  // The stack is what layer_of reads, so begin_group and end_group must balance: end_group pops
  // without checking for an empty stack.
  void begin_group(std::string_view cls, std::string_view, const Box*) override { groups_.emplace_back(cls); }
  void end_group() override { groups_.pop_back(); }
  void line(Point a, Point b, const Pen&, std::string_view cls) override { polyline({a, b}, false, cls); }
  void rect(const Box& b, std::optional<Rgb>, std::optional<Pen>, std::string_view cls) override {
    polyline({{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true, cls);
  }
  // A circle becomes a closed ring of 16 points, 22.5 degrees apart. Its class "symbol" matches no
  // class test in layer_of, so the open group decides the layer.
  void circle(Point c, double r, std::optional<Rgb>, std::optional<Pen>) override {
    std::vector<Point> ring;
    for (int i = 0; i < 16; ++i) {
      const double a = i * std::numbers::pi / 8;
      ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    polyline(ring, true, "symbol");
  }
  void polygon(const std::vector<Point>& points, Rgb, std::string_view cls) override { polyline(points, true, cls); }
  void text(Point at, const std::vector<TextRun>& runs, std::string_view cls, bool, double degrees) override {
    std::string all;
    double size = 0;
    for (const TextRun& r : runs) {
      // Runs join into one string, with a space before a run that is set off by a nonzero dx; the
      // largest run gives the height of the whole.
      all += (all.empty() || r.dx == 0 ? "" : " ") + r.text;
      size = std::max(size, r.size);
    }
    // Returning before the feature is created leaves nothing to free.
    if (all.empty()) return;
    OGRFeatureH f = feature(cls);
    OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
    const Point w = world(at);
    OGR_G_SetPoint_2D(p, 0, w.x, w.y);
    // The feature takes ownership of the geometry here, so only the feature is destroyed later, in
    // put.
    OGR_F_SetGeometryDirectly(f, p);
    // Height in ground units (metres at the sheet's scale); the Cyrillic font by name.
    const std::string style = "LABEL(f:\"DejaVu Sans\",t:\"" + escaped(all) + "\",s:" + std::to_string(size * metres_per_mm_) +
                              "g,a:" + std::to_string(degrees) + ",p:1)";
    OGR_F_SetStyleString(f, style.c_str());
    put(f);
  }
  bool failed() const { return failed_; }

 private:
  // With mm_per_unit 2, a plot starting at 20 mm and a window starting at 420 mm, dx_ is 400:
  // sheet x 20 becomes 420 / 2 = 210 units right of the origin. y is subtracted because sheet y
  // grows downwards.
  Point world(Point sheet) const { return {x0_ + (sheet.x + dx_) / k_, y0_ - (sheet.y + dy_) / k_}; }
  OGRFeatureH feature(std::string_view cls) {
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer_));
    // The dataset has a single OGR layer; the CAD layer travels as the feature's Layer field.
    OGR_F_SetFieldString(f, OGR_F_GetFieldIndex(f, "Layer"), layer_of(groups_, cls).c_str());
    return f;
  }
  void polyline(const std::vector<Point>& points, bool closed, std::string_view cls) {
    OGRFeatureH f = feature(cls);
    OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
    for (const Point& p : points) {
      const Point w = world(p);
      OGR_G_AddPoint_2D(g, w.x, w.y);
    }
    // A line string has no closed flag, so the first point is added again: a rectangle is written
    // with five vertices.
    if (closed && !points.empty()) {
      const Point w = world(points.front());
      OGR_G_AddPoint_2D(g, w.x, w.y);
    }
    OGR_F_SetGeometryDirectly(f, g);
    put(f);
  }
  void put(OGRFeatureH f) {
    // After the first failure the short circuit sends no more features, but each one is still
    // destroyed, since OGR_L_CreateFeature does not take ownership.
    failed_ = failed_ || OGR_L_CreateFeature(layer_, f) != OGRERR_NONE;
    OGR_F_Destroy(f);
  }
  // Borrowed from the dataset, so the canvas must not draw after GDALClose.
  OGRLayerH layer_;
  double k_, dx_, dy_, x0_, y0_, metres_per_mm_;
  std::vector<std::string> groups_;
  bool failed_ = false;
};

Printed failed(const std::string& why) {
  return {std::nullopt, "не удаётся записать DXF: " + why + "; сообщите разработчикам, если это повторяется"};
}

}  // namespace

bool can_write_dxf() { return true; }
std::string why_no_dxf() { return {}; }

Printed render_dxf(const Plan& plan, std::size_t page) {
  GDALAllRegister();
  GDALDriverH driver = GDALGetDriverByName("DXF");
  if (driver == nullptr) return failed("в GDAL нет драйвера DXF");
  // /vsimem is shared by the whole process; the atomic counter gives concurrent renders different
  // file names.
  static std::atomic<int> serial{0};
  const std::string name = "/vsimem/schemview-" + std::to_string(++serial) + ".dxf";
  GDALDatasetH ds = GDALCreate(driver, name.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (ds == nullptr) return failed(CPLGetLastErrorMsg());
  OGRLayerH layer = GDALDatasetCreateLayer(ds, "entities", nullptr, wkbUnknown, nullptr);
  bool ok = layer != nullptr;
  if (ok) {
    const Tile* t = tile_of_page(plan, page);
    // A page without a tile of its own borrows the first tile's window, so the plan must then hold
    // at least one tile.
    DxfCanvas canvas(layer, plan, t != nullptr ? t->window : plan.tiles.front().window);
    draw_sheet(plan, page, canvas);
    ok = !canvas.failed();
  }
  // The file is complete only once the dataset is closed, so this must come before the buffer is
  // fetched, and it also runs when the layer or the drawing failed.
  GDALClose(ds);
  vsi_l_offset length = 0;
  // TRUE removes the in-memory file and hands its buffer to the caller, so each path below frees
  // it with CPLFree, which accepts null.
  GByte* data = VSIGetMemFileBuffer(name.c_str(), &length, TRUE);
  if (!ok || data == nullptr) {
    CPLFree(data);
    return failed(ok ? "пустой результат" : CPLGetLastErrorMsg());
  }
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  CPLFree(data);
  return {std::move(bytes), {}};
}

}  // namespace schemview

#else

namespace schemview {

bool can_write_dxf() { return false; }
std::string why_no_dxf() {
  return "эта сборка schemview не пишет DXF: для него нужна библиотека GDAL, которой нет в сборке для Windows; "
         "выберите .svg или нарисуйте DXF в сборке для Linux";
}
// A caller that did not ask can_write_dxf first still gets the explanation instead of a document.
Printed render_dxf(const Plan&, std::size_t) { return {std::nullopt, why_no_dxf()}; }

}  // namespace schemview

#endif
