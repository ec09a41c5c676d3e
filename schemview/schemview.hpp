// schemview: draws the network schematic of a work directory on sheets of a
// chosen size and scale (SVG, one PDF of every sheet, or PNG) from the node
// file TALVO.WK1 and the section file TALVO.WK2 once schemgeo has written its
// geometry into them, or (--check) reports every problem in those files. It
// only reads the work files.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dosrt/runtime.hpp"
#include "layout.hpp"
#include "pipefacts.hpp"

namespace schemview {

// Exit statuses.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;   // cannot be drawn; with --check: problems found
inline constexpr int kExitTrouble = 2;   // usage error, or a file that cannot be opened, read or written

struct Options {
  enum class Action { Draw, Check, Help };
  Action action = Action::Draw;
  std::filesystem::path dir = ".";
  std::filesystem::path output = "schema.svg";  // relative to `dir` unless absolute
  PlanOptions plan;
  std::optional<std::string> pressure_unit;  // --pressure-unit; else what TALVO.WK2 names
  std::optional<std::filesystem::path> stamp_file;  // --stamp, relative to the current directory
  std::optional<std::string> designation, stage;    // over the stamp file's
  PipeLabels pipe_labels = PipeLabels::Full;
  bool stats = false;          // print the label counts
  bool list_unplaced = false;  // print every label left out
  double dpi = 150;            // of PNG images
};

struct Parsed {
  std::optional<Options> options;
  std::string error;  // the usage error, when options is empty
};

// The arguments after the program's name.
Parsed parse_args(std::span<const std::string_view> args);

std::string_view usage();

// Draws the schematic of the run's work directory into the options' output
// (relative to the work directory unless absolute).
int draw(dosrt::Runtime& rt, const Options& options);

// The files that the sheets go into: `output` itself for a PDF or a single
// sheet, otherwise one a sheet with its number before the extension.
std::vector<std::filesystem::path> output_files(const std::filesystem::path& output, std::size_t sheets);

// Prints every problem of the work files on standard output, one per line,
// what the drawing would refuse included, then the notes (files that schemgeo
// has not yet processed, a pressure unit taken for granted).
int check(dosrt::Runtime& rt, const Options& options);

// The whole program: the arguments after its name, and its console.
int run(std::span<const std::string_view> args, const dosrt::Sink& out, const dosrt::Sink& err);

}  // namespace schemview
