// Helpers of the schemview tests: whole runs with captured console output,
// work-file lines in their fixed columns, and the SVG read back as XML.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testkit.hpp"

namespace schemview {
struct Plan;
struct PipeLabel;
}  // namespace schemview

namespace viewkit {

struct Console {
  int code = -1;
  std::string out;  // UTF-8 with the runtime's CR LF line ends
  std::string err;
  // The lines of standard output / error without their line ends.
  std::vector<std::string> out_lines() const;
  std::vector<std::string> err_lines() const;
};

// schemview with these arguments (after the program name).
Console schemview(const std::vector<std::string>& args);
// schemgeo in `dir`; its exit code.
int schemgeo_in(const std::filesystem::path& dir);

// Work-file lines laid out as schemgeo expects them: the written columns blank.
std::string header(int nuzl);                 // count, then blanks up to byte 57
std::string node(int nn, int x, int y);       // "%4d%5d%5d", blanks up to byte 35
std::string section(int t1, int t2, double dav1, double dav2, int diam);  // blanks up to byte 124
// Lines joined with CR LF after each.
std::string file(const std::vector<std::string>& lines);

// The pipe labels' guarantees on a plan, with gtest's expectations: no pipe
// label over another, over a node's symbol or label, or crossed by a pipe; no
// leader of a pipe label through a node's symbol or label or another pipe label.
void expect_pipe_labels_apart(const schemview::Plan& plan);
void expect_pipe_labels_apart(const schemview::Plan& plan, const std::vector<schemview::PipeLabel>& labels);

// The work directory of the worked example after schemgeo has run on it.
std::filesystem::path worked_processed();
std::filesystem::path worked_unprocessed();
std::filesystem::path sample_dir();

// The line --check prints after its findings for files schemgeo has not yet
// processed at all.
std::string before_schemgeo_line();
// The unit given to runs whose fixtures name none, so that only the tests of
// the unit see its note.
inline const std::vector<std::string> kUnitGiven = {"--pressure-unit", "кгс/см²"};

// Runs --check and the drawing on the work files of `dir` and checks that they
// judge alike: whatever the drawing refuses, the check prints in the same words,
// as a finding (exit 1), or, before schemgeo, as the note after them.
void expect_one_judgement(const std::filesystem::path& dir);

// Whether a document is well-formed XML, by a strict parser; the parser's
// complaint in `error` when not.
bool well_formed(std::string_view xml, std::string& error);

// Elements whose class attribute holds `cls` among its words.
pugi::xpath_node_set with_class(const pugi::xml_node& root, std::string_view element, std::string_view cls);
double number_attr(const pugi::xml_node& n, const char* name);

}  // namespace viewkit
