#include "netdesk/calc/chain.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "dosrt/cp866.hpp"
#include "dosrt/filename.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/report.hpp"
#include "netdesk/calc/words.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/sqlite.hpp"
#include "netdesk/core/workfiles.hpp"
#include "workfiles/layout.hpp"
#include "workfiles/splitfiles.hpp"

namespace netdesk::calc {
namespace {

// ressplit ends a completed run with 6, the files its final close closes.
constexpr int kRessplitDone = 6;

std::string shorten(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

double number(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? NAN : v;
}

bool close_to(const std::string& text, double value) { return std::abs(number(text) - value) <= 5e-4; }

class Checker {
 public:
  Checker(const std::filesystem::path& dir) : dir_(dir) {}
  std::string read(std::string_view name) {
    return files::read(dosrt::resolve_name(dir_, name));
  }
  void differ(std::string text) { found.push_back(std::move(text)); }
  std::vector<std::string> found;

 private:
  std::filesystem::path dir_;
};

void check_sections(Checker& c, const StoredResults& r) {
  auto file = workfiles::read_section_result_file(c.read(workfiles::kSectionResultFile), kHeaderLayout);
  if (!file) return c.differ("uch.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  if (file.value->size() != r.sections.size())
    return c.differ("uch.wrk: участков " + std::to_string(file.value->size()) + ", в расчёте " +
                    std::to_string(r.sections.size()));
  for (std::size_t i = 0; i < r.sections.size(); ++i) {
    const auto& f = (*file.value)[i].fields;
    const SectionResult& s = r.sections[i];
    if (f[0] != std::to_string(s.number) || !close_to(f[5], s.flow_m3_h))
      c.differ("uch.wrk: участок " + std::to_string(s.number) + ": записано «" + f[0] + "», расход «" +
               f[5] + "», в расчёте " + std::to_string(s.flow_m3_h) + " м³/ч");
  }
}

void check_consumers(Checker& c, const Database& db) {
  auto file = workfiles::read_consumer_file(c.read(workfiles::kConsumerFile));
  if (!file) return c.differ("potr.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  std::map<std::string, double> load;
  sql::Statement s(db.handle(),
                   "SELECT node, SUM(load_m3_h) FROM consumers GROUP BY node HAVING ROUND(SUM(load_m3_h), 3) <> 0");
  while (s.step()) load[std::to_string(s.integer(0))] = s.real(1);
  if (file.value->size() != load.size())
    return c.differ("potr.wrk: потребителей " + std::to_string(file.value->size()) + ", в данных " +
                    std::to_string(load.size()));
  for (const auto& line : *file.value) {
    auto it = load.find(line.node);
    if (it == load.end() || !close_to(line.load, it->second))
      c.differ("potr.wrk: узел " + line.node + ", нагрузка «" + line.load + "» не та, что в данных");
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
    if (line.field8 != std::to_string(r.sources[i].node) || !close_to(line.field10, r.sources[i].flow_m3_h))
      c.differ("istk.wrk: источник в узле " + std::to_string(r.sources[i].node) + ": расход «" +
               line.field10 + "», в расчёте " + std::to_string(r.sources[i].flow_m3_h) + " м³/ч");
  }
}

void check_general(Checker& c, const StoredResults& r, long consumers) {
  auto file = workfiles::read_general_file(c.read(workfiles::kGeneralFile));
  if (!file) return c.differ("talvo.wrk, строка " + std::to_string(file.line) + ": " + file.error);
  const workfiles::ClosingLine& last = file.value->closing;
  if (last.sections != static_cast<long>(r.sections.size()) ||
      last.sources != static_cast<long>(r.sources.size()) || last.consumers != consumers ||
      last.hdr2 != kHeaderLayout || last.hdr3 != kHeaderVariant)
    c.differ("talvo.wrk: итоговая строка называет участков " + std::to_string(last.sections) +
             ", источников " + std::to_string(last.sources) + ", потребителей " +
             std::to_string(last.consumers) + " — не то, что в расчёте");
  if (!last.summary || !close_to((*last.summary)[3], r.summary.total_load_m3_h) ||
      !close_to((*last.summary)[4], r.summary.lowest_pressure_kpa))
    c.differ("talvo.wrk: суммарная нагрузка или наименьшее давление не те, что в расчёте");
}

std::string kpa(double v) { return result_number(v, decimals::kPressure); }

Step failed(std::string name, std::string message, int code = 0) {
  return {std::move(name), false, code, std::move(message)};
}

Step child_step(const std::string& name, const std::filesystem::path& bin, const std::filesystem::path& dir,
                const std::vector<std::string>& args, int expected, const std::string& advice) {
  const std::filesystem::path program = program_file(bin, name);
  if (!can_start(program))
    return failed(name, "программа " + name + " не найдена рядом с netdesk (" + bin.string() +
                            "): программы комплекса должны лежать в одной папке — соберите их все "
                            "(cmake --build build) или распакуйте архив для Windows целиком");
  const ChildRun run = run_program(program, args, dir);
  std::string said = shorten(run.output);
  if (run.exit_code == expected)
    return {name, true, run.exit_code, said.empty() ? "выполнено" : "выполнено; " + said};
  std::string message = run.exit_code < 0 ? name + " не запустилась или завершилась аварийно"
                                          : name + " завершилась с кодом " + std::to_string(run.exit_code) +
                                                " (ожидался " + std::to_string(expected) + ")";
  if (!said.empty()) message += ": " + said;
  return failed(name, message + ". " + advice, run.exit_code);
}


std::string calc_errors(const CalcOutcome& out) {
  std::string text = "данные не позволяют рассчитать сеть, результаты не сохранены:";
  for (const CalcMessage& m : out.errors)
    text += "\n  " + (m.table.empty() ? std::string() : m.table + " " + std::to_string(m.number) + ": ") + m.text;
  return text + "\nИсправьте эти записи и запустите снова";
}

}  // namespace

#ifndef _WIN32
std::filesystem::path program_file(const std::filesystem::path& folder, const std::string& name) {
  return folder / name;
}

bool can_start(const std::filesystem::path& program) { return ::access(program.c_str(), X_OK) == 0; }

ChildRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& dir) {
  ChildRun out;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return out;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return out;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::dup2(pipe_fds[1], STDERR_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  // ressplit and schemgeo speak CP866; schemview UTF-8.
  out.output = program.filename() == "schemview" ? bytes : dosrt::cp866_to_utf8(bytes);
  return out;
}
#endif

std::vector<std::string> check_split_files(const Database& db, const StoredResults& r,
                                           const std::filesystem::path& dir) {
  Checker c(dir);
  try {
    sql::Transaction snapshot(db.handle(), sql::Transaction::Read);
    check_sections(c, r);
    check_sources(c, r);
    check_consumers(c, db);
    sql::Statement count(db.handle(),
                         "SELECT COUNT(*) FROM (SELECT node FROM consumers GROUP BY node "
                         "HAVING ROUND(SUM(load_m3_h), 3) <> 0)");
    count.step();
    check_general(c, r, static_cast<long>(count.integer(0)));
  } catch (const Refusal& error) {
    c.differ(error.what());
  }
  return c.found;
}

ChainOutcome run_chain(Database& db, const std::filesystem::path& dir, const std::filesystem::path& bin,
                       const std::function<void(const Step&)>& on_step) {
  ChainOutcome out;
  auto done = [&](Step step) {
    on_step(step);
    out.steps.push_back(std::move(step));
    return out.steps.back().ok;
  };
  auto own = [&](const std::string& name, const std::function<std::string()>& work) {
    try {
      return done({name, true, 0, work()});
    } catch (const std::exception& error) {
      return done(failed(name, std::string(error.what()) + ". Исправьте причину и запустите снова"));
    }
  };
  if (!own("рабочие файлы", [&] {
        const std::string made = files::make_folder(dir) ? "папка " + dir.string() + " создана; " : "";
        const WorkfilesSummary s = write_workfiles(db, dir);
        return made + "TALVO.WK1, TALVO.WK2, trub.wrk: узлов " + std::to_string(s.nodes) + ", участков " +
               std::to_string(s.sections) + ", труб " + std::to_string(s.pipes);
      }))
    return out;
  out.calculation = calculate(db);
  if (!out.calculation.ok) {
    out.refused = true;
    done(failed("расчёт", calc_errors(out.calculation)));
    return out;
  }
  const CalcSummary& s = out.calculation.summary;
  done({"расчёт", true, 0,
        convergence_text(s.iterations) + ", наименьшее давление " +
            kpa(s.lowest_pressure_kpa) + " кПа в узле " + std::to_string(s.lowest_node)});
  const std::optional<StoredResults> results = load_results(db);
  if (!own("отчёт", [&] {
        const WorkfilesSummary w = write_workfiles(db, dir, &*results);
        const ReportSummary r = write_report(db, *results, dir);
        std::string text = "razbor.txt: участков " + std::to_string(r.sections) + ", узлов " +
                           std::to_string(r.nodes) + "; TALVO.WK2 с расходами и давлениями";
        for (const std::string& note : w.notes) text += "; " + note;
        for (const std::string& note : r.notes) text += "; " + note;
        return text;
      }))
    return out;
  const std::string write_advice = "Проверьте, что папка доступна для записи и на диске есть место";
  if (!done(child_step("ressplit", bin, dir, {}, kRessplitDone, write_advice))) return out;
  if (!done(child_step("schemgeo", bin, dir, {}, 0,
                       "Проверьте координаты узлов и повторите")))
    return out;
  if (!done(child_step("schemview", bin, dir, {"-o", "schema.svg", "--pressure-unit", "кПа"}, 0,
                       "Проверьте рабочие файлы")))
    return out;
  const std::vector<std::string> differ = check_split_files(db, *results, dir);
  if (!differ.empty()) {
    std::string text = "файлы ressplit говорят не то, что расчёт:";
    for (const std::string& d : differ) text += "\n  " + d;
    done(failed("проверка", text + "\nСообщите разработчикам: это ошибка программы"));
    return out;
  }
  done({"проверка", true, 0, "potr.wrk, uch.wrk, istk.wrk и talvo.wrk совпадают с расчётом"});
  out.ok = true;
  return out;
}

}  // namespace netdesk::calc
