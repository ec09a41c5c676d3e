// The command line of schemview and its two actions.
#include <cctype>
#include <charconv>
#include <ctime>
#include <system_error>

#include "checks.hpp"
#include "filechecks.hpp"
#include "dosrt/filename.hpp"
#include "dosrt/rawfile.hpp"
#include "layout.hpp"
#include "network.hpp"
#include "print.hpp"
#include "schemview.hpp"
#include "svg.hpp"
#include "workfiles/units.hpp"
#include "words.hpp"

namespace schemview {

namespace {

// What the complex's older working directories hold when TALVO.WK2 names no unit.
constexpr std::string_view kDefaultPressureUnit = "кгс/см²";

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Использование: schemview [-C КАТАЛОГ] [-o ФАЙЛ] [--sheet A4|A3|A2|A1|A0] [--portrait]\n"
    "                         [--scale 1:N] [--tiles] [--title ТЕКСТ] [--date ДАТА] [--remarks]\n"
    "                         [--color pressure|flow|drop] [--pressure-unit ЕД] [--dpi N]\n"
    "                         [--stats] [--list-unplaced]\n"
    "       schemview [-C КАТАЛОГ] --check\n"
    "\n"
    "Рисует схему газовой сети рабочего каталога на листах выбранного формата и масштаба\n"
    "по файлу узлов TALVO.WK1 и файлу участков TALVO.WK2, после того как schemgeo записал\n"
    "в них геометрию. Рабочие файлы только читаются.\n"
    "\n"
    "  -C КАТАЛОГ     рабочий каталог (по умолчанию текущий)\n"
    "  -o ФАЙЛ        куда писать (по умолчанию schema.svg); формат по расширению:\n"
    "                 .svg, .pdf (все листы в одном файле) или .png; при нескольких\n"
    "                 листах SVG и PNG пишутся по файлу на лист: ФАЙЛ-01.svg, ...\n"
    "  --sheet A3     формат листа (по умолчанию A3), альбомный; --portrait: книжный\n"
    "  --scale 1:N    масштаб; без него самый крупный стандартный, при котором сеть\n"
    "                 помещается на лист, а с --tiles тот, при котором помещаются подписи\n"
    "  --tiles        разбить схему на листы с перекрытием, со схемой листов на первом\n"
    "  --title ТЕКСТ  название сети в штампе (по умолчанию из строки заголовка TALVO.WK1)\n"
    "  --date ДАТА    дата в штампе (по умолчанию сегодняшняя)\n"
    "  --remarks      печатать примечания узлов (текст с байта 36) под подписями\n"
    "  --color ЧТО    раскрасить участки по давлению (pressure), расходу (flow) или\n"
    "                 падению давления (drop) из TALVO.WK2, со стрелками потока\n"
    "  --pressure-unit ЕД  единица давления в файлах, для подписей; по умолчанию та, что\n"
    "                 названа в строке комментария «**» TALVO.WK2 (кПа, МПа, кгс/см²),\n"
    "                 иначе кгс/см²\n"
    "  --dpi N        разрешение PNG (по умолчанию 150)\n"
    "  --stats        напечатать, сколько подписей размещено, вынесено и не показано\n"
    "  --list-unplaced  перечислить узлы, подписи которых не показаны\n"
    "  --check        проверить рабочие файлы вместо рисования, по строке на ошибку;\n"
    "                 работает и до запуска schemgeo\n"
    "  --help         показать эту справку\n"
    "\n"
    "Код завершения: 0 готово; 1 схему нельзя нарисовать (--check: найдены ошибки);\n"
    "2 ошибка в параметрах или файл, который нельзя открыть, прочитать или записать.\n";

void say(dosrt::Runtime& rt, std::string_view text) { rt.print_err("schemview: " + std::string(text) + "\n"); }

// True when `out` is one of the work files, or a name in the work directory
// that the work files' case-blind names would match.
bool is_work_file(const fs::path& out, const fs::path& dir) {
  std::error_code ec;
  const fs::path parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  const bool in_dir = fs::exists(parent, ec) && fs::equivalent(parent, dir.empty() ? fs::path(".") : dir, ec);
  for (const std::string_view name : {kNodeFile, kSectionFile}) {
    if (in_dir && dosrt::equal_ignoring_case(dosrt::utf8_of(out.filename()), name)) return true;
    const fs::path work = dosrt::resolve_name(dir, name);
    if (fs::exists(out, ec) && fs::exists(work, ec) && fs::equivalent(out, work, ec)) return true;
  }
  return false;
}

bool write_whole(const fs::path& path, std::string_view bytes) {
  auto file = dosrt::RawFile::open(path, dosrt::Mode::Write);
  if (!file) return false;
  const bool written = file->write_at(0, bytes.data(), bytes.size());
  return file->close() && written;
}

enum class Format { Svg, Pdf, Png };

std::optional<Format> format_of(const fs::path& p) {
  std::string ext = dosrt::utf8_of(p.extension());
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".svg") return Format::Svg;
  if (ext == ".pdf") return Format::Pdf;
  if (ext == ".png") return Format::Png;
  return std::nullopt;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  char buf[16];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

std::optional<double> positive_number(std::string_view s) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !(v > 0)) return std::nullopt;
  return v;
}

// The value options: each sets its field or says what is wrong with its value.
std::string take_value(Options& o, std::string_view a, std::string_view v, bool& output_given) {
  if (a == "-C") {
    o.dir = dosrt::path_from_utf8(v);
  } else if (a == "-o") {
    o.output = dosrt::path_from_utf8(v);
    output_given = true;
  } else if (a == "--sheet") {
    const auto paper = paper_named(v);
    if (!paper) return "неизвестный формат листа " + std::string(v) + " (A4, A3, A2, A1 или A0)";
    o.plan.format.paper = *paper;
  } else if (a == "--scale") {
    const auto n = scale_named(v);
    if (!n) return "масштаб " + std::string(v) + " не в виде 1:N";
    o.plan.scale = *n;
  } else if (a == "--title") {
    o.plan.title = std::string(v);
  } else if (a == "--date") {
    o.plan.date = std::string(v);
  } else if (a == "--color") {
    if (v == "pressure") o.plan.colour = ColourBy::Pressure;
    else if (v == "flow") o.plan.colour = ColourBy::Flow;
    else if (v == "drop") o.plan.colour = ColourBy::Drop;
    else return "--color берёт pressure, flow или drop, а не " + std::string(v);
  } else if (a == "--pressure-unit") {
    o.pressure_unit = std::string(v);
  } else if (a == "--dpi") {
    const auto n = positive_number(v);
    if (!n || *n > 1200) return "--dpi берёт число от 1 до 1200, а не " + std::string(v);
    o.dpi = *n;
  }
  return {};
}

bool takes_value(std::string_view a) {
  for (const std::string_view v : {"-C", "-o", "--sheet", "--scale", "--title", "--date", "--color", "--dpi", "--pressure-unit"})
    if (a == v) return true;
  return false;
}

void print_stats(dosrt::Runtime& rt, const Plan& plan) {
  const LabelStats& s = plan.stats;
  rt.print_out("подписи: размещено " + std::to_string(s.placed()) + " (у узла " + std::to_string(s.near) +
               ", на выноске " + std::to_string(s.leader) + ", поверх трубы " + std::to_string(s.over_pipe) +
               "), не показано " + std::to_string(s.left_out) + "\n");
  rt.print_out("масштаб 1:" + std::to_string(plan.scale) + ", " + plural(static_cast<long>(plan.tiles.size()), "лист", "листа", "листов") +
               " " + plan.sheet.format.name() + "\n");
}

void print_unplaced(dosrt::Runtime& rt, const Plan& plan) {
  for (const NodeMark& n : plan.nodes)
    if (n.label.how == Placement::LeftOut)
      rt.print_out(std::string(kNodeFile) + ":" + std::to_string(n.line) + ": узел " + n.number_text +
                   ": подпись не показана\n");
}

}  // namespace

std::string_view usage() { return kUsage; }

Parsed parse_args(std::span<const std::string_view> args) {
  Options o;
  bool output_given = false, check_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      o.action = Options::Action::Help;
      return {o, {}};
    }
    if (a == "--check") {
      check_given = true;
    } else if (a == "--tiles") {
      o.plan.tiles = true;
    } else if (a == "--portrait" || a == "--landscape") {
      o.plan.format.landscape = a == "--landscape";
    } else if (a == "--remarks") {
      o.plan.remarks = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--list-unplaced") {
      o.list_unplaced = true;
    } else if (takes_value(a)) {
      if (i + 1 >= args.size()) return {std::nullopt, "параметру " + std::string(a) + " нужно значение"};
      const std::string_view value = args[++i];
      if (value.empty()) return {std::nullopt, "параметру " + std::string(a) + " нужно непустое значение"};
      if (std::string why = take_value(o, a, value, output_given); !why.empty()) return {std::nullopt, why};
    } else if (!a.empty() && a.front() == '-') {
      return {std::nullopt, "неизвестный параметр " + std::string(a)};
    } else {
      return {std::nullopt, "лишний аргумент " + std::string(a)};
    }
  }
  if (check_given && output_given) return {std::nullopt, "--check ничего не рисует, -o с ним не задают"};
  if (!format_of(o.output))
    return {std::nullopt, "неизвестное расширение файла " + dosrt::utf8_of(o.output) +
                              ": schemview пишет .svg, .pdf или .png"};
  if (check_given) o.action = Options::Action::Check;
  return {o, {}};
}

std::vector<fs::path> output_files(const fs::path& output, std::size_t sheets) {
  if (sheets <= 1 || format_of(output) == Format::Pdf) return {output};
  const std::size_t digits = std::to_string(sheets).size() < 2 ? 2 : std::to_string(sheets).size();
  std::vector<fs::path> files;
  for (std::size_t i = 1; i <= sheets; ++i) {
    std::string n = std::to_string(i);
    n.insert(0, digits - n.size(), '0');
    fs::path p = output;
    p.replace_filename(dosrt::path_from_utf8(dosrt::utf8_of(output.stem()) + "-" + n + dosrt::utf8_of(output.extension())));
    files.push_back(p);
  }
  return files;
}

int draw(dosrt::Runtime& rt, const Options& o) {
  const LoadResult loaded = load_network(rt);
  if (!loaded.network) {
    say(rt, loaded.error);
    return kExitTrouble;
  }
  if (const std::string why = cannot_draw(*loaded.network); !why.empty()) {
    say(rt, why);
    return kExitRefused;
  }
  const Format format = *format_of(o.output);
  if (format != Format::Svg && !can_print()) {
    say(rt, why_no_print());
    return kExitTrouble;
  }
  PlanOptions po = o.plan;
  const workfiles::PressureUnit named = workfiles::pressure_unit_named(loaded.network->wk2_comments);
  po.pressure_unit = o.pressure_unit                                 ? *o.pressure_unit
                     : named != workfiles::PressureUnit::Unstated ? std::string(workfiles::unit_text(named))
                                                                  : std::string(kDefaultPressureUnit);
  if (po.date.empty()) po.date = today();
  const PlanResult planned = lay_out(*loaded.network, po);
  if (!planned.plan) {
    say(rt, planned.error);
    return kExitRefused;
  }
  const Plan& plan = *planned.plan;
  const fs::path base = o.output.is_absolute() ? o.output : rt.dir() / o.output;
  const auto files = output_files(base, plan.tiles.size());
  for (const fs::path& path : files)
    if (is_work_file(path, rt.dir())) {
      say(rt, "не стану писать рисунок поверх рабочего файла " + dosrt::utf8_of(path) + "; выберите другое имя в -o");
      return kExitTrouble;
    }
  for (std::size_t i = 0; i < files.size(); ++i) {
    Printed out;
    if (format == Format::Svg) out.bytes = render_svg(plan, i);
    if (format == Format::Pdf) out = render_pdf(plan);
    if (format == Format::Png) out = render_png(plan, i, o.dpi);
    if (!out.bytes) {
      say(rt, out.error);
      return kExitTrouble;
    }
    if (!write_whole(files[i], *out.bytes)) {
      say(rt, "не удаётся записать " + dosrt::utf8_of(files[i]) + "; проверьте каталог и место на диске");
      return kExitTrouble;
    }
  }
  if (o.stats) print_stats(rt, plan);
  if (o.list_unplaced) print_unplaced(rt, plan);
  return kExitDone;
}

int check(dosrt::Runtime& rt) {
  const LoadResult loaded = load_network(rt);
  if (!loaded.network) {
    say(rt, loaded.error);
    return kExitTrouble;
  }
  std::vector<Finding> findings = check_files(rt.dir());
  const auto lines = check_network(*loaded.network);
  findings.insert(findings.end(), lines.begin(), lines.end());
  sort_findings(findings);
  for (const Finding& f : findings) rt.print_out(finding_line(f) + "\n");
  if (findings.empty()) rt.print_out(clean_line(*loaded.network) + "\n");
  return findings.empty() ? kExitDone : kExitRefused;
}

int run(std::span<const std::string_view> args, const dosrt::Sink& out, const dosrt::Sink& err) {
  const Parsed parsed = parse_args(args);
  if (!parsed.options) {
    dosrt::Runtime rt({.out = out, .err = err});
    say(rt, parsed.error + "; см. schemview --help");
    return kExitTrouble;
  }
  const Options& o = *parsed.options;
  dosrt::Runtime rt({.dir = o.dir, .out = out, .err = err});
  switch (o.action) {
    case Options::Action::Help:
      rt.print_out(usage());
      return kExitDone;
    case Options::Action::Check:
      return check(rt);
    case Options::Action::Draw:
      break;
  }
  return draw(rt, o);
}

}  // namespace schemview
