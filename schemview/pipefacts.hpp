// What a pipe label says of each section beyond the diameter class of the work
// files, from the files beside them: the pipe list trub.wrk (the outer
// diameter, the wall and the material of every pipe type, which field 5 of a
// section line names) and uch.wrk, ressplit's section file (the length of
// every section, in the order of TALVO.WK2's section lines). netdesk writes
// both (`netdesk run`); on bare work files a label names the class.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "network.hpp"

namespace schemview {

enum class PipeLabels { None, Diameter, Full };

struct SectionFacts {
  std::optional<double> outer_mm, wall_mm, length_m;
  bool polyethylene = false;  // the pipe's name says so: named by its outer diameter
};

struct PipeFacts {
  std::vector<SectionFacts> sections;  // one a section line of the network, in its order
  std::vector<std::string> notes;      // files that were there but could not be used, and why
};

inline constexpr std::size_t kMostFactsBytes = 16 << 20;  // a pipe list or section file larger is none

PipeFacts read_pipe_facts(const std::filesystem::path& dir, const Network& network);

// "Ø108×4,0 l=120", "ПЭ 110×10,0 l=85", or with the class only "Ду 100 l=120";
// without " l=..." for PipeLabels::Diameter or an unknown length; empty for None.
std::string pipe_label_text(const SectionFacts& facts, std::int16_t klass, PipeLabels mode);

// What a section's pipe is, as the legend names a class: "Ø108" for steel,
// "ПЭ 110" for polyethylene; empty when trub.wrk does not say.
std::string pipe_kind(const SectionFacts& facts);

// The legend's name of every diameter class by what its pipes are, where
// trub.wrk says it for all of the class's sections and they are at most three
// kinds ("ПЭ 63", "ПЭ 63, Ø76"); a class left out is named by its nominal
// diameter.
std::map<std::int16_t, std::string> class_names(const PipeFacts& facts, const Network& network);

}  // namespace schemview
