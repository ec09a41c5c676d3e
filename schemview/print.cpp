#include "print.hpp"

#ifdef TALVO_HAVE_CAIRO

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "draw.hpp"
#include "metrics.hpp"
#include "parallel.hpp"
#include "pdfjoin.hpp"

namespace schemview {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

void source(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

class CairoCanvas final : public Canvas {
 public:
  // Glyph advances unhinted, so that the text takes the room that the label
  // engine measured for it. Millimetres become device units (`k` of them a
  // millimetre) here rather than by the context's matrix: with the matrix left
  // at the identity, a PDF writes each stroke without a matrix of its own.
  CairoCanvas(cairo_t* cr, double k, bool vector) : cr_(cr), k_(k), vector_(vector) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, o);
    cairo_font_options_destroy(o);
  }
  void begin_page(double, double, std::string_view) override {
    cairo_save(cr_);
    source(cr_, kWhite);
    cairo_paint(cr_);
  }
  ~CairoCanvas() override {
    for (auto& [key, surface] : recorded_) cairo_surface_destroy(surface);
  }
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;
  void end_page() override { cairo_restore(cr_); }
  // Recorded once in the sheet's millimetres and painted as it is on every
  // page: a PDF writes the recording once, as a form that each page refers to.
  void same_on_every_page(std::string_view key, const Box& b, const std::function<void(Canvas&)>& draw) override {
    auto it = recorded_.find(std::string(key));
    if (it == recorded_.end()) {
      const cairo_rectangle_t extents{b.left * k_, b.top * k_, b.width() * k_, b.height() * k_};
      cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
      cairo_t* rc = cairo_create(surface);
      {
        CairoCanvas into(rc, k_, vector_);
        draw(into);
      }
      cairo_destroy(rc);
      it = recorded_.emplace(std::string(key), surface).first;
    }
    cairo_save(cr_);
    cairo_set_source_surface(cr_, it->second, 0, 0);
    rectangle(b);
    cairo_fill(cr_);
    cairo_restore(cr_);
  }
  // On a PDF a clipped group is drawn unclipped into a group of the clip's
  // extents and painted through the clip once: the PDF then holds it as one
  // form, where a clip on every mark would write a clip path beside each of
  // thousands of pipes that leave the plot. An image is clipped as it is
  // drawn (a group would be a second image of the plot's size).
  void begin_group(std::string_view, std::string_view, const Box* clip) override {
    cairo_save(cr_);
    clipped_.push_back(clip != nullptr && vector_);
    if (clip != nullptr) {
      rectangle(*clip);
      cairo_clip(cr_);
      if (vector_) {
        cairo_push_group(cr_);
        cairo_reset_clip(cr_);
      }
    }
  }
  void end_group() override {
    if (clipped_.back()) {
      cairo_pop_group_to_source(cr_);
      cairo_paint(cr_);
    }
    clipped_.pop_back();
    cairo_restore(cr_);
  }
  void line(Point a, Point b, const Pen& pen, std::string_view) override {
    cairo_move_to(cr_, a.x * k_, a.y * k_);
    cairo_line_to(cr_, b.x * k_, b.y * k_);
    stroke(pen);
  }
  void rect(const Box& b, std::optional<Rgb> fill, std::optional<Pen> pen, std::string_view) override {
    rectangle(b);
    paint(fill, pen);
  }
  void circle(Point c, double r, std::optional<Rgb> fill, std::optional<Pen> pen) override {
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, c.x * k_, c.y * k_, r * k_, 0, 2 * M_PI);
    paint(fill, pen);
  }
  void polygon(const std::vector<Point>& points, Rgb fill, std::string_view) override {
    for (std::size_t i = 0; i < points.size(); ++i)
      (i == 0 ? cairo_move_to : cairo_line_to)(cr_, points[i].x * k_, points[i].y * k_);
    cairo_close_path(cr_);
    paint(fill, std::nullopt);
  }
  void text(Point at, const std::vector<TextRun>& runs, std::string_view, bool halo, double degrees) override {
    cairo_save(cr_);
    cairo_translate(cr_, at.x * k_, at.y * k_);
    if (degrees != 0) cairo_rotate(cr_, -degrees * M_PI / 180);
    cairo_scale(cr_, k_, k_);
    double x = 0;
    for (const TextRun& r : runs) {
      x += r.dx;
      cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                             r.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr_, r.size);
      // The halo as a white box of the run's cap height and descent grown by
      // the halo (a stroke of the glyphs' outlines would write every outline's
      // curves into the PDF, most of a page's bytes); the text itself as text,
      // so that a PDF keeps it searchable and embeds the font.
      if (halo) {
        const double w = text_width(r.text, r.size, r.bold);
        cairo_rectangle(cr_, x - Style::kHalo, -r.size * kCapHeight - Style::kHalo, w + 2 * Style::kHalo,
                        r.size * (kCapHeight + kDescent) + 2 * Style::kHalo);
        source(cr_, kWhite);
        cairo_fill(cr_);
      }
      cairo_move_to(cr_, x, 0);
      source(cr_, r.colour);
      cairo_show_text(cr_, r.text.c_str());
      x += text_width(r.text, r.size, r.bold);
    }
    cairo_restore(cr_);
  }

 private:
  void stroke(const Pen& pen) {
    source(cr_, pen.colour);
    cairo_set_line_width(cr_, pen.width * k_);
    cairo_set_line_cap(cr_, pen.round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    const double dashes[] = {pen.dash * k_, 1.5 * k_, 0.5 * k_, 1.5 * k_};
    cairo_set_dash(cr_, dashes, pen.dash > 0 ? 4 : 0, 0);
    cairo_stroke(cr_);
  }
  void rectangle(const Box& b) { cairo_rectangle(cr_, b.left * k_, b.top * k_, b.width() * k_, b.height() * k_); }
  void paint(std::optional<Rgb> fill, std::optional<Pen> pen) {
    if (fill) {
      source(cr_, *fill);
      if (pen)
        cairo_fill_preserve(cr_);
      else
        cairo_fill(cr_);
    }
    if (pen) stroke(*pen);
    cairo_new_path(cr_);
  }
  cairo_t* cr_;
  double k_;     // device units a millimetre
  bool vector_;  // a PDF, not an image
  std::map<std::string, cairo_surface_t*> recorded_;
  std::vector<bool> clipped_;  // of the groups begun
};

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

Printed failed(cairo_status_t status) { return {std::nullopt, std::string("cairo: ") + cairo_status_to_string(status)}; }

// Pages [first, last) of the atlas as a PDF document of their own.
Printed pdf_of_pages(const Plan& plan, std::size_t first, std::size_t last, const std::string& created) {
  std::string bytes;
  const double w = plan.sheet.format.width() * kPointsPerMm, h = plan.sheet.format.height() * kPointsPerMm;
  Surface surface(cairo_pdf_surface_create_for_stream(append, &bytes, w, h), cairo_surface_destroy);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, sheet_title(plan, 0).c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "schemview");
  if (!created.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, created.c_str());
  {
    Context cr(cairo_create(surface.get()), cairo_destroy);
    CairoCanvas canvas(cr.get(), kPointsPerMm, true);
    for (std::size_t page = first; page < last; ++page) {
      draw_sheet(plan, page, canvas);
      cairo_show_page(cr.get());
    }
    if (const auto s = cairo_status(cr.get()); s != CAIRO_STATUS_SUCCESS) return failed(s);
  }
  cairo_surface_finish(surface.get());
  if (const auto s = cairo_surface_status(surface.get()); s != CAIRO_STATUS_SUCCESS) return failed(s);
  return {std::move(bytes), {}};
}

// Counts the marks a sheet draws: what a part of an atlas holds in memory
// while cairo prints it (every mark of a page is recorded before the page is
// written).
class CountingCanvas final : public Canvas {
 public:
  void begin_page(double, double, std::string_view) override {}
  void end_page() override {}
  void begin_group(std::string_view, std::string_view, const Box*) override {}
  void end_group() override {}
  void line(Point, Point, const Pen&, std::string_view) override { ++marks; }
  void rect(const Box&, std::optional<Rgb>, std::optional<Pen>, std::string_view) override { ++marks; }
  void circle(Point, double, std::optional<Rgb>, std::optional<Pen>) override { ++marks; }
  void polygon(const std::vector<Point>&, Rgb, std::string_view) override { ++marks; }
  void text(Point, const std::vector<TextRun>& runs, std::string_view, bool, double) override { marks += runs.size(); }
  std::size_t marks = 0;
};

// What printing each part takes, by its largest page: cairo keeps one page's
// record at a time, about 2 KB a mark (measured on the format's limit: a
// part of 46,000 marks took 84 MB).
constexpr std::size_t kBytesPerMark = 2048;
// The memory the parts printed side by side may take together: with the
// plan itself, a drawing at the format's limit stays within 200 MiB.
constexpr std::size_t kPrintingMemory = 72u << 20;

std::vector<std::size_t> memory_of_parts(const Plan& plan, std::size_t parts, int jobs) {
  const std::size_t pages = sheet_count(plan);
  std::vector<std::size_t> marks(pages);
  for_each_index(jobs, pages, [&](std::size_t page) {
    CountingCanvas c;
    draw_sheet(plan, page, c);
    marks[page] = c.marks;
  });
  std::vector<std::size_t> memory(parts);
  for (std::size_t k = 0; k < parts; ++k)
    memory[k] = kBytesPerMark * *std::max_element(marks.begin() + static_cast<std::ptrdiff_t>(k * pages / parts),
                                                   marks.begin() + static_cast<std::ptrdiff_t>((k + 1) * pages / parts));
  return memory;
}

}  // namespace

bool can_print() { return true; }
std::string why_no_print() { return {}; }

Printed render_pdf(const Plan& plan, int jobs, const std::string& created, std::size_t most_parts) {
  const std::size_t pages = sheet_count(plan);
  // The parts depend on the pages only, never on the workers, so that any
  // --jobs writes the same file; each part repeats the fonts and the forms
  // drawn the same on every page, which bounds their number. Each part is
  // printed in a process of its own: cairo 1.16's glyph caches deadlock when
  // two threads show text at once, even on surfaces of their own.
  const std::size_t parts = can_join_pdfs() ? std::min(pages, most_parts) : 1;
  if (parts <= 1) return pdf_of_pages(plan, 0, pages, created);
  std::vector<Made> made = make_in_processes(jobs, parts, [&](std::size_t k, std::string& out) {
    Printed p = pdf_of_pages(plan, k * pages / parts, (k + 1) * pages / parts, created);
    out = p.bytes ? std::move(*p.bytes) : std::move(p.error);
    return p.bytes.has_value();
  }, memory_of_parts(plan, parts, jobs), kPrintingMemory);
  std::vector<std::string> bytes;
  for (Made& m : made) {
    if (!m.bytes) return {std::nullopt, std::move(m.error)};
    bytes.push_back(std::move(*m.bytes));
  }
  Joined joined = join_pdfs(bytes);
  return {std::move(joined.bytes), std::move(joined.error)};
}

Printed render_png(const Plan& plan, std::size_t page, double dpi) {
  const double k = dpi / 25.4;
  const int w = static_cast<int>(std::lround(plan.sheet.format.width() * k));
  const int h = static_cast<int>(std::lround(plan.sheet.format.height() * k));
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h), cairo_surface_destroy);
  if (const auto s = cairo_surface_status(surface.get()); s != CAIRO_STATUS_SUCCESS) return failed(s);
  {
    Context cr(cairo_create(surface.get()), cairo_destroy);
    CairoCanvas canvas(cr.get(), k, false);
    draw_sheet(plan, page, canvas);
    if (const auto s = cairo_status(cr.get()); s != CAIRO_STATUS_SUCCESS) return failed(s);
  }
  cairo_surface_flush(surface.get());
  std::string bytes;
  if (const auto s = cairo_surface_write_to_png_stream(surface.get(), append, &bytes); s != CAIRO_STATUS_SUCCESS)
    return failed(s);
  return {std::move(bytes), {}};
}

}  // namespace schemview

#else

namespace schemview {

bool can_print() { return false; }
std::string why_no_print() { return "эта сборка schemview пишет только SVG: PDF и PNG требуют cairo"; }

namespace {
Printed unavailable() { return {std::nullopt, why_no_print()}; }
}  // namespace

Printed render_pdf(const Plan&, int, const std::string&, std::size_t) { return unavailable(); }
Printed render_png(const Plan&, std::size_t, double) { return unavailable(); }

}  // namespace schemview

#endif
