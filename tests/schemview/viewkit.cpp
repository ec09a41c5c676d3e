/*
 * Runs schemview and schemgeo inside the test process, builds work-file lines in fixed columns,
 * and holds checks that several tests can share. A typical fixture passes lines from header, node
 * and section through file, which adds the line ends, and then to a scratch directory. The expect_
 * functions report through gtest, and a fatal failure in them returns from the helper only, not
 * from the test that called it.
 */
#include "viewkit.hpp"

#include <expat.h>

#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include <algorithm>

#include "checks.hpp"
#include "layout.hpp"
#include "pipelabels.hpp"
#include "schemgeo.hpp"
#include "schemview.hpp"

namespace viewkit {

namespace {

// An LF ends a line, and one CR before it goes too. Text ending in an LF gives no empty last line,
// but blank lines inside stay: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string pad(std::string s, std::size_t n) {
  if (s.size() < n) s.append(n - s.size(), ' ');
  return s;
}

template <typename... Args>
std::string printf_text(const char* format, Args... args) {
  char buf[200];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

}  // namespace

std::vector<std::string> Console::out_lines() const { return lines_of(out); }
std::vector<std::string> Console::err_lines() const { return lines_of(err); }

Console schemview(const std::vector<std::string>& args) {
  Console c;
  const std::vector<std::string_view> views(args.begin(), args.end());
  // Before :: only namespaces, types and templates are looked up, so this finds the namespace
  // although the function itself is called schemview. The views borrow from args, which must
  // outlive the run.
  c.code = schemview::run(views, [&c](std::string_view b) { c.out.append(b); },
                          [&c](std::string_view b) { c.err.append(b); });
  return c;
}

int schemgeo_in(const std::filesystem::path& dir) { return testkit::run_in(dir, schemgeo::run).code; }

std::string header(int nuzl) { return pad(printf_text("%5d", nuzl), 58); }
// The numbers take 4 + 5 + 5 = 14 bytes and 22 blanks follow. printf widths are minimums, so a
// number too wide for its field, such as node 10000, shifts all that comes after it.
std::string node(int nn, int x, int y) { return pad(printf_text("%4d%5d%5d", nn, x, y), 36); }
// The format fills 52 bytes when every value fits its width; the blanks up to 125 cover bytes
// 85-124, where schemgeo puts the end coordinates.
std::string section(int t1, int t2, double dav1, double dav2, int diam) {
  return pad(printf_text("*  1%5d -%5d   0    1.000 %7.2f %7.2f %6d", t1, t2, dav1, dav2, diam), 125);
}

std::string file(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

std::filesystem::path worked_processed() { return testkit::source_dir() / "tests/cases/schemgeo/worked/expected"; }
std::filesystem::path worked_unprocessed() { return testkit::source_dir() / "tests/cases/schemgeo/worked/input"; }
std::filesystem::path sample_dir() { return testkit::source_dir() / "examples/sample"; }

bool well_formed(std::string_view xml, std::string& error) {
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
  // The last argument marks this as the final piece, so a document cut short is an error. On
  // success error stays untouched.
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK) return true;
  error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
          std::to_string(XML_GetCurrentLineNumber(parser.get()));
  return false;
}

pugi::xpath_node_set with_class(const pugi::xml_node& root, std::string_view element, std::string_view cls) {
  // The blanks added on both sides make it match whole words: "pipe" is not found in "pipe-label".
  // The leading // searches the whole document, even when root is a node inside it.
  const std::string query = "//*[local-name()='" + std::string(element) + "' and contains(concat(' ', @class, ' '), ' " +
                            std::string(cls) + " ')]";
  return root.select_nodes(query.c_str());
}

double number_attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).as_double(); }

std::string before_schemgeo_line() { return "TALVO.WK1:1: " + std::string(schemview::kBeforeSchemgeo); }

void expect_one_judgement(const std::filesystem::path& dir) {
  std::vector<std::string> args = {"-C", dir.string()};
  args.insert(args.end(), kUnitGiven.begin(), kUnitGiven.end());
  std::vector<std::string> check_args = args;
  check_args.push_back("--check");
  const Console check = schemview(check_args);
  const std::filesystem::path out = dir / "judged.svg";
  std::vector<std::string> draw_args = args;
  draw_args.insert(draw_args.end(), {"-o", out.string()});
  const Console drawn = schemview(draw_args);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  if (check.code == 2) return;  // a file that cannot be read: neither judges
  // A drawing that succeeds must be silent; what the check found is then not compared.
  if (drawn.code == 0) {
    EXPECT_EQ(drawn.err, "");
    return;
  }
  ASSERT_EQ(drawn.code, 1) << drawn.err;
  const auto said = drawn.err_lines();
  ASSERT_EQ(said.size(), 1U) << drawn.err;
  ASSERT_EQ(said[0].rfind("schemview: ", 0), 0U) << said[0];
  const std::string refusal = said[0].substr(std::string("schemview: ").size());
  const auto lines = check.out_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), refusal), lines.end())
      << "the drawing refuses with \"" << refusal << "\", the check says:\n" << check.out;
  // The note by itself does not make the check fail, so exit 1 is demanded only for a finding.
  if (refusal != before_schemgeo_line()) {
    EXPECT_EQ(check.code, 1) << check.out;
  }
}

void expect_pipe_labels_apart(const schemview::Plan& plan) { expect_pipe_labels_apart(plan, plan.pipe_labels); }

void expect_pipe_labels_apart(const schemview::Plan& plan, const std::vector<schemview::PipeLabel>& labels) {
  using schemview::overlap;
  using schemview::segment;
  using schemview::turned;
  using schemview::upright;
  // The symbol counts as the upright box around its radius, which is stricter than a circle at the
  // corners.
  const auto symbol = [](const schemview::NodeMark& n) {
    return upright(schemview::Box{n.centre.x, n.centre.y, n.centre.x, n.centre.y}.grown(n.radius));
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto& l = labels[i];
    const auto box = turned(l.centre, l.width, l.height, l.degrees);
    const auto leader = segment(l.leader_from, l.leader_to, schemview::kPipeLeaderWidth / 2);
    // Visits labels on both sides of i, because a leader must be tested against them all; the box
    // test is symmetric and runs once per pair.
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (j == i) continue;
      const auto& o = labels[j];
      const auto other = turned(o.centre, o.width, o.height, o.degrees);
      if (j < i) {
        EXPECT_FALSE(overlap(box, other)) << l.text << " / " << o.text;
      }
      if (l.on_leader) {
        EXPECT_FALSE(overlap(leader, other)) << "the leader of " << l.text << " through " << o.text;
      }
    }
    for (const auto& n : plan.nodes) {
      EXPECT_FALSE(overlap(box, symbol(n)));
      if (l.on_leader) {
        EXPECT_FALSE(overlap(leader, symbol(n))) << "the leader of " << l.text << " through node " << n.number;
      }
      // Only the label test is skipped: the symbol of such a node was already tested above.
      if (n.label.how == schemview::Placement::LeftOut || n.merged_into) continue;
      EXPECT_FALSE(overlap(box, upright(n.label.box))) << l.text << " over the label of node " << n.number;
      if (l.on_leader) {
        EXPECT_FALSE(overlap(leader, upright(n.label.box))) << "the leader of " << l.text << " over the label of node " << n.number;
      }
    }
    // The label's own pipe is among these, so it may not touch that either. Leaders are not tested
    // against pipes.
    for (std::size_t k = 0; k < plan.pipes.size(); ++k)
      EXPECT_FALSE(overlap(box, segment(plan.pipes[k].a, plan.pipes[k].b, plan.pipes[k].width / 2)))
          << l.text << " crossed by the pipe of line " << plan.pipes[k].line;
  }
}

}  // namespace viewkit

// fontconfig, under cairo, keeps its caches to the end of the process on
// purpose; the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
