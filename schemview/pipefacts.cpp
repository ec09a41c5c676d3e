/*
 * Gathers, for each section of a network, the outer diameter, wall, material and length found in
 * two optional files of the work directory, and turns them into label and legend texts.
 * read_pipe_facts fills one entry a section, at the same index as in net.sections, and the text
 * functions depend on that shared index. A value that could not be had stays unset, and the texts
 * then fall back to the nominal class or drop the part. Problems with a file's content become
 * notes, not errors.
 */
#include "pipefacts.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "dosrt/format.hpp"
#include "workfiles/splitfiles.hpp"

namespace schemview {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_small(const fs::path& dir, std::string_view name) {
  const fs::path path = dosrt::resolve_name(dir, name);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  // One byte over the limit, so that a file of exactly 16 MiB is accepted while a longer one fills
  // the buffer and is refused.
  std::string bytes(kMostFactsBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end early sets eof and fail, which is the usual case here, so only bad() counts
  // as a read error.
  if (in.bad() || static_cast<std::size_t>(in.gcount()) > kMostFactsBytes) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// The whole text must be a finite number: "12.5" is taken, "12,5" and "12.5 " are not.
std::optional<double> number(std::string_view t) {
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool names_polyethylene(const std::string& cp866_name) {
  const std::string n = dosrt::cp866_to_utf8(cp866_name);
  // "олиэтилен" lacks its first letter so that it matches the word with either a capital or a
  // small one.
  for (const std::string_view word : {"ПЭ", "пэ", "Пэ", "олиэтилен", "PE", "pe"})
    if (n.find(word) != std::string::npos) return true;
  return false;
}

// uch.wrk's lengths, when its lines follow TALVO.WK2's sections end for end.
void take_lengths(const std::string& bytes, const Network& net, PipeFacts& facts) {
  // The file is tried with both values of hdr2, and the first reading that agrees with the network
  // in count and in every node pair wins.
  for (const std::int16_t hdr2 : {std::int16_t{2}, std::int16_t{1}}) {
    const auto read = workfiles::read_section_result_file(bytes, hdr2);
    if (!read || read.value->size() != net.sections.size()) continue;
    std::vector<std::optional<double>> lengths;
    for (std::size_t k = 0; k < net.sections.size(); ++k) {
      const auto& f = (*read.value)[k].fields;  // in field order: number, nodes, length, ...
      const auto n1 = number(f[1]), n2 = number(f[2]), l = number(f[3]);
      const auto& s = net.sections[k].fields;
      // Lines are paired by position alone, so one wrong node pair or unreadable number rejects
      // the whole reading.
      if (!n1 || !n2 || !l || *n1 != s.t1 || *n2 != s.t2) {
        lengths.clear();
        break;
      }
      lengths.push_back(l);
    }
    if (lengths.empty()) continue;
    // Copied only after every line has matched, so facts never holds lengths from a rejected
    // reading.
    for (std::size_t k = 0; k < lengths.size(); ++k) facts.sections[k].length_m = lengths[k];
    return;
  }
  facts.notes.push_back("uch.wrk не соответствует участкам TALVO.WK2, длины участков не подписаны; "
                        "запустите расчёт и ressplit снова");
}

std::string comma_decimal(double v, int decimals) {
  std::string s = dosrt::format_fixed(v, 1, decimals);
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

}  // namespace

PipeFacts read_pipe_facts(const fs::path& dir, const Network& net) {
  PipeFacts facts;
  facts.sections.resize(net.sections.size());
  if (const auto trub = read_small(dir, workfiles::kPipeFile)) {
    const auto rows = workfiles::read_pipe_list(*trub);
    if (rows) {
      std::map<int, workfiles::PipeRow> by_type;
      // emplace keeps the first row where a type is listed twice.
      for (const auto& r : *rows.value) by_type.emplace(r.type, r);
      for (std::size_t k = 0; k < net.sections.size(); ++k) {
        const auto it = by_type.find(net.sections[k].fields.field5);
        if (it == by_type.end()) continue;
        facts.sections[k].outer_mm = it->second.outer_mm;
        facts.sections[k].wall_mm = it->second.wall_mm;
        facts.sections[k].polyethylene = names_polyethylene(it->second.name);
      }
    } else {
      facts.notes.push_back(std::string(workfiles::kPipeFile) + ":" + std::to_string(rows.line) +
                            ": список труб не читается, трубы подписаны условным диаметром; проверьте файл");
    }
  }
  // A missing file leaves no note; only one that was read and does not fit does.
  if (const auto uch = read_small(dir, workfiles::kSectionResultFile)) take_lengths(*uch, net, facts);
  return facts;
}

std::string pipe_kind(const SectionFacts& f) {
  if (!f.outer_mm) return {};
  return (f.polyethylene ? "ПЭ " : "Ø") + dosrt::format_fixed(*f.outer_mm, 1, 0);
}

std::map<std::int16_t, std::string> class_names(const PipeFacts& facts, const Network& net) {
  constexpr std::size_t kMostKinds = 3;
  // Per class its kinds by outer diameter, steel before polyethylene; unnamed once a section has none.
  std::map<std::int16_t, std::map<std::pair<double, bool>, std::string>> kinds;
  std::map<std::int16_t, bool> unknown;
  for (std::size_t k = 0; k < net.sections.size() && k < facts.sections.size(); ++k) {
    const SectionFacts& f = facts.sections[k];
    const std::string kind = pipe_kind(f);
    // One section of unknown pipe is enough to leave its whole class out of the result.
    if (kind.empty()) unknown[net.sections[k].klass] = true;
    else kinds[net.sections[k].klass].emplace(std::pair{*f.outer_mm, f.polyethylene}, kind);
  }
  std::map<std::int16_t, std::string> names;
  for (const auto& [klass, of] : kinds) {
    if (unknown[klass] || of.size() > kMostKinds) continue;
    std::string name;
    for (const auto& [key, kind] : of) name += (name.empty() ? "" : ", ") + kind;
    names[klass] = name;
  }
  return names;
}

std::string pipe_label_text(const SectionFacts& f, std::int16_t klass, PipeLabels mode) {
  if (mode == PipeLabels::None) return {};
  std::string text;
  // Both outer diameter and wall are needed: 108 and 4 give "Ø108×4,0", while either one missing
  // gives the nominal class.
  if (f.outer_mm && f.wall_mm)
    text = pipe_kind(f) + "×" + comma_decimal(*f.wall_mm, 1);
  else
    text = "Ду " + std::to_string(klass);
  // Rounded to whole metres: 119.6 is written as l=120.
  if (mode == PipeLabels::Full && f.length_m) text += " l=" + dosrt::format_fixed(std::round(*f.length_m), 1, 0);
  return text;
}

}  // namespace schemview
