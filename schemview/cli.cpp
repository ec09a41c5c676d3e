// The command line of schemview and its two actions.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <fstream>
#include <system_error>

#include "checks.hpp"
#include "filechecks.hpp"
#include "dosrt/filename.hpp"
#include "dosrt/rawfile.hpp"
#include "layout.hpp"
#include "network.hpp"
#include "dxf.hpp"
#include "print.hpp"
#include "schemview.hpp"
#include "pipefacts.hpp"
#include "stamp.hpp"
#include "svg.hpp"
#include "workfiles/units.hpp"
#include "words.hpp"

namespace schemview {

namespace {

// More threads than any machine that draws these networks has cores.
constexpr int kMostJobs = 256;

// What the complex's older working directories hold when TALVO.WK2 names no unit.
constexpr std::string_view kDefaultPressureUnit = "кгс/см²";

namespace fs = std::filesystem;

// The option names, defaults and exit codes are written out here by hand, and nothing ties them to
// parse_args(), takes_value() and take_value(). A new option has to be entered here as well as
// there.
constexpr std::string_view kUsage =
    "Использование: schemview [-C КАТАЛОГ] [-o ФАЙЛ] [--sheet A4|A3|A2|A1|A0] [--portrait]\n"
    "                         [--scale 1:N] [--tiles] [--title ТЕКСТ] [--date ДАТА] [--remarks]\n"
    "                         [--color pressure|flow|drop] [--pressure-unit ЕД] [--dpi N]\n"
    "                         [--mono] [--category КАТ] [--pipe-labels none|diameter|full]\n"
    "                         [--stamp ФАЙЛ] [--designation ТЕКСТ] [--stage ТЕКСТ]\n"
    "                         [--stats] [--list-unplaced] [--jobs N]\n"
    "       schemview [-C КАТАЛОГ] --check\n"
    "\n"
    "Рисует схему газовой сети рабочего каталога на листах выбранного формата и масштаба\n"
    "по файлу узлов TALVO.WK1 и файлу участков TALVO.WK2, после того как schemgeo записал\n"
    "в них геометрию. Рабочие файлы только читаются.\n"
    "\n"
    "  -C КАТАЛОГ     рабочий каталог (по умолчанию текущий)\n"
    "  -o ФАЙЛ        куда писать (по умолчанию schema.svg); формат по расширению:\n"
    "                 .svg, .pdf (все листы в одном файле), .png или .dxf (для САПР,\n"
    "                 в метрах 1:1); при нескольких листах SVG и PNG пишутся по файлу\n"
    "                 на лист: ФАЙЛ-01.svg, ...\n"
    "  --sheet A3     формат листа (по умолчанию A3); --portrait: книжный, --landscape:\n"
    "                 альбомный, без них тот, что даёт более крупный масштаб\n"
    "  --scale 1:N    масштаб; без него самый крупный стандартный, при котором сеть\n"
    "                 помещается на лист, а с --tiles тот, при котором помещаются подписи\n"
    "  --tiles        разбить схему на листы с перекрытием, со схемой листов на первом\n"
    "  --title ТЕКСТ  название сети в штампе (по умолчанию из строки заголовка TALVO.WK1)\n"
    "  --date ДАТА    дата в штампе (по умолчанию сегодняшняя)\n"
    "  --stamp ФАЙЛ   поля основной надписи из файла настроек (organisation, designation,\n"
    "                 object, stage, drawing, sign = должность ; фамилия ; дата)\n"
    "  --designation ТЕКСТ  обозначение документа в основной надписи (поверх файла штампа)\n"
    "  --stage ТЕКСТ  стадия проектирования в основной надписи (поверх файла штампа)\n"
    "  --remarks      печатать примечания узлов (текст с байта 36) под подписями\n"
    "  --category КАТ  категория давления для знаков Г1-Г4 вдоль труб: low, medium, high,\n"
    "                 Г1..Г4 или none; по умолчанию по наибольшему давлению, если единица известна\n"
    "  --pipe-labels ЧТО  подписи участков вдоль труб: full (диаметр × стенка и длина из\n"
    "                 trub.wrk и uch.wrk, по умолчанию), diameter (без длины) или none\n"
    "  --mono         чёрно-белый лист: толщина линий и оттенки серого вместо цвета\n"
    "  --color ЧТО    раскрасить участки по давлению (pressure), расходу (flow) или\n"
    "                 падению давления (drop) из TALVO.WK2, со стрелками потока\n"
    "  --pressure-unit ЕД  единица давления в файлах, для подписей; по умолчанию та, что\n"
    "                 названа в строке комментария «**» TALVO.WK2 (кПа, МПа, кгс/см²),\n"
    "                 иначе кгс/см²\n"
    "  --dpi N        разрешение PNG (по умолчанию 150)\n"
    "  --stats        напечатать, сколько подписей размещено, вынесено и не показано\n"
    "  --list-unplaced  перечислить узлы, подписи которых не показаны\n"
    "  --jobs N       сколько листов атласа готовить и печатать одновременно (по\n"
    "                 умолчанию по числу ядер); рисунок от этого числа не зависит\n"
    "  --check        проверить рабочие файлы вместо рисования, по строке на ошибку;\n"
    "                 работает и до запуска schemgeo\n"
    "  --help         показать эту справку\n"
    "\n"
    "Код завершения: 0 готово; 1 схему нельзя нарисовать (--check: найдены ошибки);\n"
    "2 ошибка в параметрах или файл, который нельзя открыть, прочитать или записать.\n";

// The unit of the pressures on the sheet: --pressure-unit, else what TALVO.WK2
// names, else the older directories' unit, and then the user is told so.
struct UnitChoice {
  // Goes to the labels as text: a value of --pressure-unit is kept exactly as typed, and no
  // pressure is converted for it.
  std::string unit;
  // True only when neither --pressure-unit nor a comment of TALVO.WK2 gave the unit; draw() then
  // warns on stderr and check() adds a note.
  bool assumed = false;
};

// The option wins even where TALVO.WK2 names another unit, so a wrong comment in the file can be
// overruled without editing it.
UnitChoice pressure_unit(const Options& o, const Network& net) {
  if (o.pressure_unit) return {*o.pressure_unit, false};
  const workfiles::PressureUnit named = workfiles::pressure_unit_named(net.wk2_comments);
  if (named != workfiles::PressureUnit::Unstated) return {std::string(workfiles::unit_text(named)), false};
  return {std::string(kDefaultPressureUnit), true};
}

Finding assumed_unit_note() {
  return {kSectionFile, 0,
          "единица давления не названа ни в одной строке «**», давления прочитаны как " +
              std::string(kDefaultPressureUnit) +
              "; если они в другой единице, назовите её: --pressure-unit кПа (или МПа), или строкой в начале "
              "TALVO.WK2, например «** P1, P2 кПа»"};
}

// The settings file of the main inscription, with the options over it.
StampRead read_stamp(const Options& o) {
  // Without --stamp the result starts as an empty stamp, not as no stamp, so the options below
  // have something to write into.
  StampRead r{Stamp{}, {}};
  if (o.stamp_file) {
    const std::string name = dosrt::utf8_of(*o.stamp_file);
    std::ifstream in(*o.stamp_file, std::ios::binary);
    if (!in) return {std::nullopt, "не удаётся открыть файл штампа " + name + "; проверьте имя в --stamp"};
    // One byte more than the limit is asked for, so a file that is too long still differs from one
    // that exactly fits, and a huge file is never read whole.
    std::string bytes(kMostStampBytes + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here. So
    // the length comes from gcount(), and only badbit counts as a read error.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return {std::nullopt, "не удаётся прочитать файл штампа " + name + "; проверьте его"};
    r = parse_stamp(bytes, name);
    // A failed parse leaves no stamp, and the assignments below dereference it, so this return has
    // to come first.
    if (!r.stamp) return r;
  }
  if (o.designation) r.stamp->designation = *o.designation;
  if (o.stage) r.stamp->stage = *o.stage;
  return r;
}

// All messages of this kind go to stderr with the program's name in front; findings and statistics
// go to stdout, where they can be piped on without them.
void say(dosrt::Runtime& rt, std::string_view text) { rt.print_err("schemview: " + std::string(text) + "\n"); }

// True when `out` is one of the work files, or a name in the work directory
// that the work files' case-blind names would match.
bool is_work_file(const fs::path& out, const fs::path& dir) {
  // The error_code overloads turn a failed look-up into false instead of an exception. Each
  // exists() comes before its equivalent(), which reports an error for paths that are not there.
  std::error_code ec;
  // A bare name such as schema.svg has an empty parent path, which names no directory; "." stands
  // in for it, as it does for an empty work directory.
  const fs::path parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  const bool in_dir = fs::exists(parent, ec) && fs::equivalent(parent, dir.empty() ? fs::path(".") : dir, ec);
  for (const std::string_view name : {kNodeFile, kSectionFile}) {
    if (in_dir && dosrt::equal_ignoring_case(dosrt::utf8_of(out.filename()), name)) return true;
    // The second test goes by the file itself, not its name: a schema.svg that is a link to
    // TALVO.WK1 passes the name test and is caught here.
    const fs::path work = dosrt::resolve_name(dir, name);
    if (fs::exists(out, ec) && fs::exists(work, ec) && fs::equivalent(out, work, ec)) return true;
  }
  return false;
}

bool write_whole(const fs::path& path, std::string_view bytes) {
  auto file = dosrt::RawFile::open(path, dosrt::Mode::Write);
  if (!file) return false;
  const bool written = file->write_at(0, bytes.data(), bytes.size());
  // close() stands on the left so that it runs even after a failed write. An error that shows only
  // at closing, such as a full disk, also makes the result false.
  return file->close() && written;
}

enum class Format { Svg, Pdf, Png, Dxf };

std::optional<Format> format_of(const fs::path& p) {
  std::string ext = dosrt::utf8_of(p.extension());
  // tolower() is undefined for negative values, and bytes of UTF-8 letters are negative where char
  // is signed, hence the cast. With this step "net.PDF" and "net.pdf" give the same format.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".svg") return Format::Svg;
  if (ext == ".pdf") return Format::Pdf;
  if (ext == ".png") return Format::Png;
  if (ext == ".dxf") return Format::Dxf;
  return std::nullopt;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to localtime_r() below. Both
  // give the local calendar day, not the UTC one.
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  // Two digits, two digits and four with two dots make 10 characters, so 16 bytes hold the date
  // and its terminating zero.
  char buf[16];
  std::strftime(buf, sizeof buf, "%d.%m.%Y", &tm);
  return buf;
}

std::optional<double> positive_number(std::string_view s) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be the number, so "150dpi" is refused. Writing !(v > 0) instead of v <= 0
  // also refuses NaN, which from_chars() can read; infinity passes here and is left to the
  // caller's upper limit.
  if (ec != std::errc() || end != s.data() + s.size() || !(v > 0)) return std::nullopt;
  return v;
}

// The value options: each sets its field or says what is wrong with its value.
std::string take_value(Options& o, std::string_view a, std::string_view v, bool& output_given) {
  // Each name tested in this chain must also stand in takes_value(), or parse_args() never gets
  // here with it. A name listed there but without a branch here would fall through to the empty
  // return, and its value would be dropped without a message.
  if (a == "-C") {
    o.dir = dosrt::path_from_utf8(v);
  } else if (a == "-o") {
    o.output = dosrt::path_from_utf8(v);
    // Kept apart from o.output because that field has a default and cannot show whether -o was
    // typed; parse_args() needs to know this to refuse -o beside --check.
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
  } else if (a == "--category") {
    if (v == "none") {
      o.plan.no_marks = true;
    } else {
      const auto c = category_named(v);
      if (!c) return "--category берёт low, medium, high, Г1, Г2, Г3, Г4 или none, а не " + std::string(v);
      o.plan.category = c;
      // Assigned every time, not just set for "high", so in "--category high --category Г2" the
      // second option also takes back the flag of the first.
      o.plan.category_high = v == "high";
    }
  } else if (a == "--pipe-labels") {
    if (v == "none") o.pipe_labels = PipeLabels::None;
    else if (v == "diameter") o.pipe_labels = PipeLabels::Diameter;
    else if (v == "full") o.pipe_labels = PipeLabels::Full;
    else return "--pipe-labels берёт none, diameter или full, а не " + std::string(v);
  } else if (a == "--stamp") {
    o.stamp_file = dosrt::path_from_utf8(v);
  } else if (a == "--designation") {
    o.designation = std::string(v);
  } else if (a == "--stage") {
    o.stage = std::string(v);
  } else if (a == "--color") {
    if (v == "pressure") o.plan.colour = ColourBy::Pressure;
    else if (v == "flow") o.plan.colour = ColourBy::Flow;
    else if (v == "drop") o.plan.colour = ColourBy::Drop;
    else return "--color берёт pressure, flow или drop, а не " + std::string(v);
  } else if (a == "--pressure-unit") {
    o.pressure_unit = std::string(v);
  } else if (a == "--jobs") {
    int n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // "8x" stops before the end of the text, and a number too large for int comes back as an error
    // rather than a wrapped value, so both are refused along with 0 and 257.
    if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > kMostJobs)
      return "--jobs берёт число от 1 до " + std::to_string(kMostJobs) + ", а не " + std::string(v);
    o.plan.jobs = n;
  } else if (a == "--dpi") {
    const auto n = positive_number(v);
    if (!n || *n > 1200) return "--dpi берёт число от 1 до 1200, а не " + std::string(v);
    o.dpi = *n;
  }
  // An empty string is the sign of success; parse_args() treats any other text as the reason to
  // stop.
  return {};
}

bool takes_value(std::string_view a) {
  // A name listed here makes parse_args() consume the next argument whatever it looks like:
  // "--title --mono" sets the title to "--mono" and does not switch the sheet to black and white.
  for (const std::string_view v : {"-C", "-o", "--sheet", "--scale", "--title", "--date", "--color", "--dpi", "--pressure-unit",
                                 "--stamp", "--designation", "--stage", "--category", "--pipe-labels", "--jobs"})
    if (a == v) return true;
  return false;
}

void print_stats(dosrt::Runtime& rt, const Plan& plan) {
  const LabelStats& s = plan.stats;
  rt.print_out("подписи: размещено " + std::to_string(s.placed()) + " (у узла " + std::to_string(s.near) +
               ", на выноске " + std::to_string(s.leader) + ", поверх трубы " + std::to_string(s.over_pipe) +
               "), не показано " + std::to_string(s.left_out) + "\n");
  // draw() fills pipe_texts only when pipe labels are wanted, so with --pipe-labels none this line
  // is left out instead of reporting zeros.
  if (!plan.options.pipe_texts.empty())
    rt.print_out("подписи участков: размещено " + std::to_string(plan.pipe_labels.size()) + ", не показано " +
                 std::to_string(plan.pipe_labels_left_out) + "\n");
  rt.print_out("масштаб 1:" + std::to_string(plan.scale) + ", " + plural(static_cast<long>(sheet_count(plan)), "лист", "листа", "листов") +
               " " + plan.sheet.format.name() + "\n");
}

void print_unplaced(dosrt::Runtime& rt, const Plan& plan) {
  // A node merged into another is passed over, so it is not reported as missing a label. The file
  // and line lead, as in a finding.
  for (const NodeMark& n : plan.nodes)
    if (n.label.how == Placement::LeftOut && !n.merged_into)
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
    // Help ends the parsing at once. "--help --bogus" shows the help, while "--bogus --help" has
    // already failed at its first argument.
    if (a == "--help" || a == "-h") {
      o.action = Options::Action::Help;
      return {o, {}};
    }
    if (a == "--check") {
      check_given = true;
    } else if (a == "--tiles") {
      o.plan.tiles = true;
    } else if (a == "--portrait" || a == "--landscape") {
      // The flag alone cannot tell --portrait from no choice at all, so orientation_given records
      // that one was made. If both options are typed, the last one holds.
      o.plan.format.landscape = a == "--landscape";
      o.plan.orientation_given = true;
    } else if (a == "--remarks") {
      o.plan.remarks = true;
    } else if (a == "--mono") {
      o.plan.mono = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--list-unplaced") {
      o.list_unplaced = true;
    } else if (takes_value(a)) {
      if (i + 1 >= args.size()) return {std::nullopt, "параметру " + std::string(a) + " нужно значение"};
      const std::string_view value = args[++i];
      // Refusing empty values lets later code read an empty field as "not given", as draw() does
      // with the date.
      if (value.empty()) return {std::nullopt, "параметру " + std::string(a) + " нужно непустое значение"};
      if (std::string why = take_value(o, a, value, output_given); !why.empty()) return {std::nullopt, why};
    } else if (!a.empty() && a.front() == '-') {
      return {std::nullopt, "неизвестный параметр " + std::string(a)};
    } else {
      return {std::nullopt, "лишний аргумент " + std::string(a)};
    }
  }
  // Tested after the loop, because --check and -o may come in either order.
  if (check_given && output_given) return {std::nullopt, "--check ничего не рисует, -o с ним не задают"};
  // draw() dereferences format_of(o.output) without a test and relies on this check. It runs for
  // --check too, where the output keeps its default name.
  if (!format_of(o.output))
    return {std::nullopt, "неизвестное расширение файла " + dosrt::utf8_of(o.output) +
                              ": schemview пишет .svg, .pdf, .png или .dxf"};
  if (check_given) o.action = Options::Action::Check;
  return {o, {}};
}

std::vector<fs::path> output_files(const fs::path& output, std::size_t sheets) {
  // PDF holds all sheets in one file, so the name stays as given however many there are; the same
  // goes for a single sheet of any format.
  if (sheets <= 1 || format_of(output) == Format::Pdf) return {output};
  // The width is that of the largest number but at least two, so names sort in sheet order: 9
  // sheets run from -01 to -09, and 120 sheets from -001 to -120. No number is wider than this, so
  // the padding below cannot go negative.
  const std::size_t digits = std::to_string(sheets).size() < 2 ? 2 : std::to_string(sheets).size();
  std::vector<fs::path> files;
  for (std::size_t i = 1; i <= sheets; ++i) {
    std::string n = std::to_string(i);
    n.insert(0, digits - n.size(), '0');
    fs::path p = output;
    // Only the last extension is split off: "net.v2.svg" becomes "net.v2-01.svg", in the same
    // directory.
    p.replace_filename(dosrt::path_from_utf8(dosrt::utf8_of(output.stem()) + "-" + n + dosrt::utf8_of(output.extension())));
    files.push_back(p);
  }
  return files;
}

int draw(dosrt::Runtime& rt, const Options& o) {
  // The tests run from cheap to costly, and all that can refuse the job before layout does so
  // before lay_out() is called. Files that load but cannot be drawn give kExitRefused; options,
  // missing support and unreadable or unwritable files give kExitTrouble.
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
  if (format == Format::Dxf && !can_write_dxf()) {
    say(rt, why_no_dxf());
    return kExitTrouble;
  }
  if (format == Format::Dxf && o.plan.tiles) {
    say(rt, "DXF пишется одним листом в масштабе 1:1, его масштабирует САПР: уберите --tiles");
    return kExitTrouble;
  }
  if ((format == Format::Pdf || format == Format::Png) && !can_print()) {
    say(rt, why_no_print());
    return kExitTrouble;
  }
  PlanOptions po = o.plan;
  const StampRead stamp = read_stamp(o);
  if (!stamp.stamp) {
    say(rt, stamp.error);
    return kExitTrouble;
  }
  po.stamp = *stamp.stamp;
  const UnitChoice unit = pressure_unit(o, *loaded.network);
  po.pressure_unit = unit.unit;
  po.unit_assumed = unit.assumed;
  // Only a warning on stderr: the drawing goes on with the assumed unit, and the plan is told of
  // the assumption through unit_assumed.
  if (unit.assumed) say(rt, finding_line(assumed_unit_note()));
  // Read even when no pipe labels are wanted, since the class names come from the same facts. The
  // notes about them are printed only when labels are wanted.
  const PipeFacts facts = read_pipe_facts(rt.dir(), *loaded.network);
  po.class_names = class_names(facts, *loaded.network);
  if (o.pipe_labels != PipeLabels::None) {
    for (const std::string& note : facts.notes) say(rt, note);
    for (std::size_t k = 0; k < loaded.network->sections.size(); ++k)
      po.pipe_texts.push_back(pipe_label_text(facts.sections[k], loaded.network->sections[k].klass, o.pipe_labels));
  }
  // Must be settled before lay_out(), which receives po; later changes to po would not reach the
  // sheets.
  if (po.date.empty()) po.date = today();
  const PlanResult planned = lay_out(*loaded.network, po);
  if (!planned.plan) {
    say(rt, planned.error);
    return kExitRefused;
  }
  const Plan& plan = *planned.plan;
  // A relative -o is taken from the work directory, not from where the program was started: "-C
  // net -o a.svg" writes net/a.svg. The --stamp path, in contrast, is opened just as given.
  const fs::path base = o.output.is_absolute() ? o.output : rt.dir() / o.output;
  const auto files = output_files(base, sheet_count(plan));
  // Every name is tested before the first file is written, so this refusal leaves no half-written
  // set of sheets behind.
  for (const fs::path& path : files)
    if (is_work_file(path, rt.dir())) {
      say(rt, "не стану писать рисунок поверх рабочего файла " + dosrt::utf8_of(path) + "; выберите другое имя в -o");
      return kExitTrouble;
    }
  // For PDF the list has one entry, so render_pdf() runs once and takes the whole plan. A failure
  // on a later sheet stops the loop and leaves the files of the earlier sheets in place.
  for (std::size_t i = 0; i < files.size(); ++i) {
    Printed out;
    if (format == Format::Svg) out.bytes = render_svg(plan, i);
    if (format == Format::Pdf) out = render_pdf(plan, plan.options.jobs);
    if (format == Format::Png) out = render_png(plan, i, o.dpi);
    if (format == Format::Dxf) out = render_dxf(plan, i);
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

int check(dosrt::Runtime& rt, const Options& o) {
  const LoadResult loaded = load_network(rt);
  if (!loaded.network) {
    say(rt, loaded.error);
    return kExitTrouble;
  }
  // Findings come from three sources: the files in the directory, the network's lines and the
  // drawing's refusals. They are joined first and sorted once, below.
  std::vector<Finding> findings = check_files(rt.dir());
  const auto lines = check_network(*loaded.network);
  findings.insert(findings.end(), lines.begin(), lines.end());
  // What the drawing would refuse, in its words; once only where a finding
  // already says it. Before schemgeo the files are judged as they are, and the
  // drawing's wait for schemgeo is a note.
  const Refusals refusals = drawing_refusals(*loaded.network);
  // Notes are printed after the findings and kept out of their list, so they neither spoil the
  // clean line nor change the exit code.
  std::vector<Finding> notes;
  for (const Finding& r : refusals.findings) {
    if (refusals.before_schemgeo) notes.push_back(r);
    else if (std::find(findings.begin(), findings.end(), r) == findings.end()) findings.push_back(r);
  }
  if (pressure_unit(o, *loaded.network).assumed) notes.push_back(assumed_unit_note());
  sort_findings(findings);
  for (const Finding& f : findings) rt.print_out(finding_line(f) + "\n");
  if (findings.empty()) rt.print_out(clean_line(*loaded.network) + "\n");
  for (const Finding& f : notes) rt.print_out(finding_line(f) + "\n");
  // Depends on findings alone: files that only wait for schemgeo, or name no unit, still end with
  // kExitDone.
  return findings.empty() ? kExitDone : kExitRefused;
}

int run(std::span<const std::string_view> args, const dosrt::Sink& out, const dosrt::Sink& err) {
  const Parsed parsed = parse_args(args);
  if (!parsed.options) {
    // With no options there is no work directory to give, so this runtime serves only to carry the
    // message to the error sink.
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
      return check(rt, o);
    case Options::Action::Draw:
      break;
  }
  return draw(rt, o);
}

}  // namespace schemview
