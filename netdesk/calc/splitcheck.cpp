/*
 * Compares the four work files with the stored results and the input's loads, and returns the
 * differences as text. check_split_files builds the expected consumers, then passes one Checker
 * through a check per file; each reads its file through it and adds what it finds to the shared
 * list. Numbers are compared as formatted fields, not as values, so a difference in rounding or
 * layout counts too. Rows are paired by position, so the files must keep the order of the results
 * and of the input's nodes.
 */
#include "netdesk/calc/splitcheck.hpp"

#include "dosrt/filename.hpp"
#include "netdesk/calc/report.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/workfiles.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/splitfiles.hpp"

namespace netdesk::calc {
namespace {

// Carries the folder and the list of differences from check to check; an empty list at the end
// means agreement.
class Checker {
 public:
  explicit Checker(const std::filesystem::path& dir) : dir_(dir) {}
  std::string read(std::string_view name) { return files::read(dosrt::resolve_name(dir_, name)); }
  void differ(std::string text) { found.push_back(std::move(text)); }
  std::vector<std::string> found;

 private:
  std::filesystem::path dir_;
};

void check_sections(Checker& c, const StoredResults& r) {
  auto file = workfiles::read_section_result_file(c.read(workfiles::kSectionResultFile), kHeaderLayout);
  if (!file) return c.differ("uch.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  // Unequal counts end this check: pairing by position would run past the shorter list or report
  // shifted rows as wrong.
  if (file.value->size() != r.sections.size())
    return c.differ("uch.wrk: участков " + std::to_string(file.value->size()) + ", в расчёте " +
                    std::to_string(r.sections.size()));
  for (std::size_t i = 0; i < r.sections.size(); ++i) {
    const auto& f = (*file.value)[i].fields;
    const SectionResult& s = r.sections[i];
    const std::string flow = flow_field(s.flow_m3_h);
    // Field 0 is the section's number and field 5 its flow; either one differing reports the row
    // once.
    if (f[0] != std::to_string(s.number) || f[5] != flow)
      c.differ("uch.wrk: участок " + std::to_string(s.number) + ": записано «" + f[0] + "», расход «" + f[5] +
               "», в расчёте " + flow + " м³/ч");
  }
}

// The consumers are the nodes whose load field in razbor.txt is not zero.
std::vector<workfiles::ConsumerLine> expected_consumers(const NetworkInput& in) {
  std::vector<workfiles::ConsumerLine> out;
  // The load is formatted first and the text decides, so the node is kept or dropped by what the
  // report shows, not by the exact value.
  for (const NodeLoad& n : in.nodes)
    if (std::string load = flow_field(n.load_m3_h); is_consumer_load(load)) out.push_back({std::to_string(n.node), load});
  return out;
}

// Expected lines come from the input's loads, not the results, in the order of the input's nodes.
void check_consumers(Checker& c, const std::vector<workfiles::ConsumerLine>& expected) {
  auto file = workfiles::read_consumer_file(c.read(workfiles::kConsumerFile));
  if (!file) return c.differ("potr.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  if (file.value->size() != expected.size())
    return c.differ("potr.wrk: потребителей " + std::to_string(file.value->size()) + ", в данных " +
                    std::to_string(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const workfiles::ConsumerLine& line = (*file.value)[i];
    // Compares the whole line, node and load together, so a misplaced node is reported even when
    // the loads agree.
    if (line != expected[i])
      c.differ("potr.wrk: узел " + line.node + ", нагрузка «" + line.load + "», в данных узел " + expected[i].node +
               ", нагрузка " + expected[i].load + " м³/ч");
  }
}

void check_sources(Checker& c, const StoredResults& r) {
  auto file = workfiles::read_source_file(c.read(workfiles::kSourceFile));
  if (!file) return c.differ("istk.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  if (file.value->size() != r.sources.size())
    return c.differ("istk.wrk: источников " + std::to_string(file.value->size()) + ", в расчёте " +
                    std::to_string(r.sources.size()));
  for (std::size_t i = 0; i < r.sources.size(); ++i) {
    const auto& line = (*file.value)[i];
    const std::string flow = flow_field(r.sources[i].flow_m3_h);
    // field8 holds the source's node and field10 its flow, both compared as text.
    if (line.field8 != std::to_string(r.sources[i].node) || line.field10 != flow)
      c.differ("istk.wrk: источник в узле " + std::to_string(r.sources[i].node) + ": расход «" + line.field10 +
               "», в расчёте " + flow + " м³/ч");
  }
}

// Checks the closing line alone: its counts, its two header values and its summary. The consumer
// count is passed in because the results are not where it comes from.
void check_general(Checker& c, const StoredResults& r, long consumers) {
  auto file = workfiles::read_general_file(c.read(workfiles::kGeneralFile));
  if (!file) return c.differ("talvo.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  const workfiles::ClosingLine& last = file.value->closing;
  // The sizes are cast to long to match the signed counts read from the file.
  if (last.sections != static_cast<long>(r.sections.size()) ||
      last.sources != static_cast<long>(r.sources.size()) || last.consumers != consumers ||
      last.hdr2 != kHeaderLayout || last.hdr3 != kHeaderVariant)
    c.differ("talvo.wrk: итоговая строка называет участков " + std::to_string(last.sections) + ", источников " +
             std::to_string(last.sources) + ", потребителей " + std::to_string(last.consumers) +
             " — не то, что в расчёте");
  // A missing summary counts as a difference; testing it first keeps the two dereferences after it
  // valid.
  if (!last.summary || (*last.summary)[3] != flow_field(r.summary.total_load_m3_h) ||
      (*last.summary)[4] != pressure_field(r.summary.lowest_pressure_kpa))
    c.differ("talvo.wrk: суммарная нагрузка или наименьшее давление не те, что в расчёте");
}

}  // namespace

std::vector<std::string> check_split_files(const NetworkInput& input, const StoredResults& r,
                                           const std::filesystem::path& dir) {
  Checker c(dir);
  // An exception ends the remaining checks but keeps the differences already found, and its own
  // text joins them, so the caller gets a list and not a throw for these two types. Building the
  // expected consumers is inside because it formats numbers too.
  try {
    const std::vector<workfiles::ConsumerLine> consumers = expected_consumers(input);
    check_sections(c, r);
    check_sources(c, r);
    check_consumers(c, consumers);
    check_general(c, r, static_cast<long>(consumers.size()));
  } catch (const Refusal& error) {
    c.differ(error.what());
  } catch (const std::invalid_argument& error) {
    c.differ(std::string("число не может быть записано: ") + error.what());
  }
  return c.found;
}

}  // namespace netdesk::calc
