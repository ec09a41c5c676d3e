// The "История" screen, /history: the steps of the database's history,
// newest first; a step's records before and after (/history?step=N); and
// the buttons that undo the newest step, redo the one undone last, or bring
// the data back to how they were right after a step ("вернуть это
// состояние": every later step undone, in one transaction). Each is one POST
// with the page's token, through the core's history.
#include <string>

#include "netdesk/core/history.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

// Older steps drop out of the list but still open by /history?step=N.
constexpr int kShownSteps = 200;
constexpr int kShownRecords = 200;

// `action` and `step` go into the markup as they are: the callers pass literals and decimal
// numbers. The step also keeps the ids of different rows apart, as in history-return-10; without
// one the form sends no step field and the id is, say, history-undo.
std::string button(const Exchange& ex, const std::string& action, const std::string& text,
                   const std::string& step = "") {
  std::string html = "<form method=\"post\" action=\"/history\" class=\"inline\">" + csrf_field(ex) +
                     "<input type=\"hidden\" name=\"action\" value=\"" + action + "\">";
  if (!step.empty()) html += "<input type=\"hidden\" name=\"step\" value=\"" + step + "\">";
  return html + "<button type=\"submit\" id=\"history-" + action + (step.empty() ? "" : "-" + step) + "\">" + esc(text) +
         "</button></form>";
}

std::string fields_text(const Table& table, const std::optional<Fields>& fields) {
  // No set of fields reads as a dash, unlike a set that lacks a column: that column keeps its
  // label with nothing after it. The text is not escaped here; step_page does that.
  if (!fields) return "—";
  std::string text;
  for (const Column& column : table.columns) {
    auto it = fields->find(column.name);
    if (!text.empty()) text += "; ";
    text.append(column.label).append(": ");
    if (it != fields->end()) text += it->second;
  }
  return text;
}

std::string steps_table(const Exchange& ex, const Database& db) {
  auto steps = history::steps(db, std::nullopt, std::nullopt, kShownSteps);
  if (steps.empty()) return "<p>В истории нет шагов: данные ещё не менялись (или история очищена).</p>";
  std::string html = "<table class=\"records\" id=\"history\"><thead><tr><th>Шаг</th><th>Время (UTC)</th><th>Откуда</th>"
                     "<th>Что сделано</th><th>Записей</th><th></th></tr></thead><tbody>\n";
  // Turns false at the first listed step that is not undone. The data already stand right after
  // that step, so returning to it would undo nothing and it gets no button. With 12 undone and 11
  // and 10 standing, 12 and 11 have none and 10 gets one.
  bool newest_done = true;
  for (const HistoryStep& step : steps) {
    std::string n = std::to_string(step.step);
    html += "<tr data-step=\"" + n + "\"" + (step.undone ? " class=\"undone\"" : "") + "><td><a href=\"/history?step=" + n +
            "\">" + n + "</a></td><td>" + esc(step.at) + "</td><td>" + esc(step.origin) + "</td><td>" + esc(step.what) +
            (step.undone ? " <em>(отменён)</em>" : "") + "</td><td>" + std::to_string(step.records) + "</td><td>";
    if (!step.undone && !newest_done) html += button(ex, "return", "вернуть это состояние", n);
    if (!step.undone) newest_done = false;
    html += "</td></tr>\n";
  }
  return html + "</tbody></table>\n";
}

// `title` changes just when the step is found; otherwise the caller's title stays above the error
// box.
std::string step_page(const Database& db, std::int64_t number, std::string& title) {
  auto step = history::step(db, number);
  if (!step) return message_box("error", "В истории нет шага " + std::to_string(number));
  title = "Шаг " + std::to_string(number);
  std::string html = "<p>" + esc(step->at) + " UTC, " + esc(step->origin) + ": " + esc(step->what) +
                     (step->undone ? " (отменён)" : "") + "</p>\n<table class=\"records\" id=\"step\"><thead><tr>"
                     "<th>Таблица</th><th>Запись</th><th>Было</th><th>Стало</th></tr></thead><tbody>\n";
  for (const StepRecord& r : history::records_of(db, number, kShownRecords)) {
    const Table& table = table_named(r.table);
    html += "<tr><td>" + esc(table.title) + "</td><td>" + std::to_string(r.number) + "</td><td>" +
            esc(fields_text(table, r.before)) + "</td><td>" + esc(fields_text(table, r.after)) + "</td></tr>\n";
  }
  html += "</tbody></table>\n";
  // `records` is the count for the whole step: with 350 of them the table holds 200 rows and this
  // line gives both numbers.
  if (step->records > kShownRecords)
    html += "<p>Показаны первые " + std::to_string(kShownRecords) + " записей из " + std::to_string(step->records) + ".</p>";
  return html + "<p><a href=\"/history\">Все шаги</a></p>";
}

void show(Exchange& ex, const std::string& message = {}, const std::string& kind = "ok", int status = 200) {
  auto db = ex.app.pool.lease();
  std::string title = "История изменений";
  std::string body = message.empty() ? "" : message_box(kind, message, "message");
  // The method is checked because the "return" form posts a field named step as well: without the
  // check its reply would open that step's page instead of the list.
  if (auto step = ex.number("step"); step && ex.req.method == "GET") {
    body += step_page(*db, *step, title);
  } else {
    body += "<p>Каждое изменение данных — с экранов, карты или командой — один шаг. Шаг отменяется, только если его "
            "записи с тех пор не менялись; новое изменение после отмены забывает отменённые шаги.</p><p>" +
            button(ex, "undo", "Отменить последний шаг (Ctrl+Z)") + " " + button(ex, "redo", "Повторить отменённый (Ctrl+Y)") +
            "</p>\n" + steps_table(ex, *db);
  }
  send_page(ex, status, title, body, history_keys_head(ex));
}

// Does one action and answers with the list as it stands afterwards. Refusals thrown here and
// those from the core's history meet in one catch and come out as 409 with their text above the
// list; exceptions of other types go on to the caller.
void act(Exchange& ex) {
  std::string action = ex.field("action").value_or("");
  try {
    auto db = ex.app.pool.lease();
    std::string done;
    if (action == "undo") {
      done = "Отменён шаг " + std::to_string(history::undo(*db).step);
    } else if (action == "redo") {
      done = "Повторён шаг " + std::to_string(history::redo(*db).step);
    } else if (action == "return") {
      auto step = ex.number("step");
      // A missing step and one that is not a number both arrive as nullopt, and are refused before
      // the history is touched.
      if (!step) throw Refusal("Не указан шаг");
      auto undone = history::return_to(*db, *step);
      done = "Данные возвращены к состоянию после шага " + std::to_string(*step) + ": отменено шагов " +
             std::to_string(undone.size());
    } else {
      throw Refusal("Неизвестное действие");
    }
    show(ex, done);
  } catch (const Refusal& refusal) {
    show(ex, refusal.what(), "error", 409);
  }
}

}  // namespace

void add_history_routes(Routes& routes) {
  // A Handler passes the exchange alone and cannot supply show's default arguments, hence the
  // lambda; act already has the right signature.
  routes.get("/history", [](Exchange& ex) { show(ex); });
  routes.post("/history", act);
}

}  // namespace netdesk::web
