// The command line of schemview and its two actions.
#include <system_error>

#include "checks.hpp"
#include "dosrt/filename.hpp"
#include "dosrt/rawfile.hpp"
#include "layout.hpp"
#include "network.hpp"
#include "schemview.hpp"
#include "svg.hpp"

namespace schemview {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "Usage: schemview [-C DIR] [-o FILE]\n"
    "       schemview [-C DIR] --check\n"
    "\n"
    "Draws the network schematic of a work directory as an SVG image for an A3\n"
    "landscape sheet, from the node file TALVO.WK1 and the section file TALVO.WK2\n"
    "after schemgeo has written its geometry into them. The work files are only read.\n"
    "\n"
    "  -C DIR     the work directory (default: the current directory)\n"
    "  -o FILE    the image to write (default: schema.svg), relative to the work\n"
    "             directory unless absolute\n"
    "  --check    report every problem in the work files, one line each, instead\n"
    "             of drawing; works before schemgeo has run too\n"
    "  --help     show this text\n"
    "\n"
    "Exit status: 0 done; 1 the files cannot be drawn (--check: problems found);\n"
    "2 a usage error, or a file that cannot be opened, read or written.\n";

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
    } else if (a == "-C" || a == "-o") {
      if (i + 1 >= args.size()) return {std::nullopt, "option " + std::string(a) + " needs an argument"};
      const std::string_view value = args[++i];
      if (value.empty()) return {std::nullopt, "option " + std::string(a) + " needs a non-empty argument"};
      if (a == "-C") {
        o.dir = dosrt::path_from_utf8(value);
      } else {
        o.output = dosrt::path_from_utf8(value);
        output_given = true;
      }
    } else if (!a.empty() && a.front() == '-') {
      return {std::nullopt, "unknown option " + std::string(a)};
    } else {
      return {std::nullopt, "unexpected argument " + std::string(a)};
    }
  }
  if (check_given && output_given) return {std::nullopt, "--check draws nothing, so it takes no -o"};
  if (check_given) o.action = Options::Action::Check;
  return {o, {}};
}

int draw(dosrt::Runtime& rt, const fs::path& output) {
  const LoadResult loaded = load_network(rt);
  if (!loaded.network) {
    say(rt, loaded.error);
    return kTrouble;
  }
  if (const std::string why = cannot_draw(*loaded.network); !why.empty()) {
    say(rt, why);
    return kRefused;
  }
  const fs::path path = output.is_absolute() ? output : rt.dir() / output;
  if (is_work_file(path, rt.dir())) {
    say(rt, "will not write the image over the work file " + dosrt::utf8_of(path));
    return kTrouble;
  }
  if (!write_whole(path, render_svg(lay_out(*loaded.network)))) {
    say(rt, "cannot write " + dosrt::utf8_of(path));
    return kTrouble;
  }
  return kDone;
}

int check(dosrt::Runtime& rt) {
  const LoadResult loaded = load_network(rt);
  if (!loaded.network) {
    say(rt, loaded.error);
    return kTrouble;
  }
  const auto findings = check_network(*loaded.network);
  for (const Finding& f : findings) rt.print_out(finding_line(f) + "\n");
  return findings.empty() ? kDone : kRefused;
}

int run(std::span<const std::string_view> args, const dosrt::Sink& out, const dosrt::Sink& err) {
  const Parsed parsed = parse_args(args);
  if (!parsed.options) {
    dosrt::Runtime rt({.out = out, .err = err});
    say(rt, parsed.error + "; see schemview --help");
    return kTrouble;
  }
  const Options& o = *parsed.options;
  dosrt::Runtime rt({.dir = o.dir, .out = out, .err = err});
  switch (o.action) {
    case Options::Action::Help:
      rt.print_out(usage());
      return kDone;
    case Options::Action::Check:
      return check(rt);
    case Options::Action::Draw:
      break;
  }
  return draw(rt, o.output);
}

}  // namespace schemview
