/*
 * Runs the calculation and the external programs on one working folder as a sequence of steps,
 * stopping at the first that fails. run_chain() passes its steps through done(), which reports a
 * step to the caller and stores it, and own() wraps in-process work so that an exception becomes a
 * failed step. The order matters: the results are read back from the database after the
 * calculation, written to the work files, handed to the child programs, and finally ressplit's
 * files are compared with those same results.
 */
#include "netdesk/calc/chain.hpp"

#include "netdesk/calc/console.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/process.hpp"
#include "netdesk/calc/report.hpp"
#include "netdesk/calc/splitcheck.hpp"
#include "netdesk/calc/words.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/network.hpp"
#include "netdesk/core/workfiles.hpp"

namespace netdesk::calc {
namespace {

// ressplit ends a completed run with 6, the files its final close closes.
constexpr int kRessplitDone = 6;

// Cuts trailing newlines and spaces so that a program's output can sit inside one message; output
// made of nothing else becomes empty, which child_step() takes as nothing said.
std::string shorten(const std::string& text) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

std::string kpa(double v) { return result_number(v, decimals::kPressure); }

// The code stays 0 for a step that ran no child process, including one whose program was not
// found.
Step failed(std::string name, std::string message, int code = 0) {
  return {std::move(name), false, code, std::move(message)};
}

struct Child {
  std::string name;
  std::vector<std::string> args;
  OutputEncoding encoding;
  int expected;          // the exit code of a completed run
  std::string advice;    // what to do when it fails
};

// Success is decided by the exit code alone: it must equal child.expected, so a 0 from ressplit,
// where 6 is expected, counts as a failure. Whatever the program printed goes into the message
// either way.
Step child_step(const Child& child, const std::filesystem::path& bin, const std::filesystem::path& dir) {
  const std::string& name = child.name;
  const std::filesystem::path program = program_file(bin, name);
  // Checked before the run so that a missing program gets a message about the installation, not
  // the general one for a failed start.
  if (!can_start(program))
    return failed(name, "программа " + name + " не найдена рядом с netdesk (" + bin.string() +
                            "): программы комплекса должны лежать в одной папке — соберите их все "
                            "(cmake --build build) или распакуйте архив для Windows целиком");
  const ChildRun run = run_program(program, child.args, dir, child.encoding);
  std::string said = shorten(run.output);
  const int expected = child.expected;
  if (run.exit_code == expected)
    return {name, true, run.exit_code, said.empty() ? "выполнено" : "выполнено; " + said};
  // A negative code is taken as no start or a crash and is worded without a number; others are
  // shown beside the expected code.
  std::string message = run.exit_code < 0 ? name + " не запустилась или завершилась аварийно"
                                          : name + " завершилась с кодом " + std::to_string(run.exit_code) +
                                                " (ожидался " + std::to_string(expected) + ")";
  if (!said.empty()) message += ": " + said;
  return failed(name, message + ". " + child.advice, run.exit_code);
}


std::string calc_errors(const CalcOutcome& out) {
  std::string text = "данные не позволяют рассчитать сеть, результаты не сохранены:";
  for (const CalcMessage& m : out.errors)
    text += "\n  " + message_line(m);
  return text + "\nИсправьте эти записи и запустите снова";
}

}  // namespace

ChainOutcome run_chain(Database& db, const std::filesystem::path& dir, const std::filesystem::path& bin,
                       const std::function<void(const Step&)>& on_step) {
  ChainOutcome out;
  // The caller hears of the step before it is moved into out.steps. After the move the local step
  // is spent, so the result is read from the stored copy. on_step is called unchecked and must
  // hold a function.
  auto done = [&](Step step) {
    on_step(step);
    out.steps.push_back(std::move(step));
    return out.steps.back().ok;
  };
  // The string work() returns becomes the message of a successful step; a std::exception becomes a
  // failed step with its text, so the caller just tests the bool.
  auto own = [&](const std::string& name, const std::function<std::string()>& work) {
    try {
      return done({name, true, 0, work()});
    } catch (const std::exception& error) {
      return done(failed(name, std::string(error.what()) + ". Исправьте причину и запустите снова"));
    }
  };
  if (!own("папка", [&] {
        return files::make_folder(dir) ? "папка " + dir.string() + " создана" : "папка " + dir.string();
      }))
    return out;
  out.calculation = calculate(db);
  if (!out.calculation.ok) {
    // Marks a stop caused by the network's data, here and at the misfit below; failures of the
    // folder, the files or the child programs leave it false.
    out.refused = true;
    done(failed("расчёт", calc_errors(out.calculation)));
    return out;
  }
  const CalcSummary& s = out.calculation.summary;
  done({"расчёт", true, 0,
        convergence_text(s.iterations) + ", наименьшее давление " +
            kpa(s.lowest_pressure_kpa) + " кПа в узле " + std::to_string(s.lowest_node)});
  // A network past the old programs' files is calculated all the same, its
  // results stored for the screens and exports; the chain stops before the files.
  if (std::string misfit = first_misfit(db); !misfit.empty()) {
    out.refused = true;
    done(failed("рабочие файлы", "Рабочие файлы не записаны (результаты расчёта сохранены в базе):\n" + misfit));
    return out;
  }
  // One copy of the stored results serves the work files, the report and the final check, so they
  // all speak of the same calculation.
  const std::optional<StoredResults> results = load_results(db);
  if (!own("рабочие файлы", [&] {
        const WorkfilesSummary w = write_workfiles(db, dir, &*results);
        std::string text = "TALVO.WK1, TALVO.WK2 (с расходами и давлениями), trub.wrk: узлов " +
                           std::to_string(w.nodes) + ", участков " + std::to_string(w.sections) + ", труб " +
                           std::to_string(w.pipes);
        for (const std::string& note : w.notes) text += "; " + note;
        return text;
      }))
    return out;
  if (!own("отчёт", [&] {
        const ReportSummary r = write_report(db, *results, dir);
        std::string text = "razbor.txt: участков " + std::to_string(r.sections) + ", узлов " + std::to_string(r.nodes);
        for (const std::string& note : r.notes) text += "; " + note;
        return text;
      }))
    return out;
  const std::string write_advice = "Проверьте, что папка доступна для записи и на диске есть место";
  // The drawing's pressure-category marks from the network's own category.
  std::vector<std::string> view = {"-o", "schema.svg", "--pressure-unit", "кПа"};
  if (const auto general = read_network_input(db).general) view.insert(view.end(), {"--category", general->category});
  const Child children[] = {
      {"ressplit", {}, OutputEncoding::cp866, kRessplitDone, write_advice},
      {"schemgeo", {}, OutputEncoding::cp866, 0, "Проверьте координаты узлов и повторите"},
      {"schemview", view, OutputEncoding::utf8, 0,
       "Проверьте рабочие файлы"}};
  // Run one after another in the array's order; a failure returns with out.ok still false and the
  // later programs not started.
  for (const Child& child : children)
    if (!done(child_step(child, bin, dir))) return out;
  const NetworkInput input = read_network_input(db);
  // The input was read afresh after the children ran. If its version has moved on, say from 7 in
  // the results to 8, a difference in the files could come from the edit and not from ressplit, so
  // no comparison is made.
  if (input.version != results->summary.input_version) {
    done(failed("проверка", "исходные данные изменены другим пользователем, пока работала цепочка: "
                            "файлы ressplit не с чем сравнить. Запустите цепочку снова"));
    return out;
  }
  const std::vector<std::string> differ = check_split_files(input, *results, dir);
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
