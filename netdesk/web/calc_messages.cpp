/*
 * Turns calculation messages into HTML fragments for the screens. The lists are built from the
 * inside out: a record's address, then its item or group, then the whole list, and outcome_html
 * puts the box, the caller's HTML and the lists in order. Message texts are escaped here, but
 * `kind`, `id` and `shown` go in as they are, so callers must pass ready HTML.
 */
#include "netdesk/web/calc_messages.hpp"

#include "netdesk/calc/console.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

std::string record_url(const Table& t, std::int64_t number) {
  return "/table/" + std::string(t.name) + "?record=" + std::to_string(number);
}

std::string message_item(const CalcMessage& m) {
  std::string html = "<li>";
  // A message whose table find_table does not know keeps its text and only loses the link.
  if (const Table* t = find_table(m.table))
    html += "<a href=\"" + record_url(*t, m.number) + "\">" + esc(t->title) + ", запись " + std::to_string(m.number) +
            "</a>: ";
  return html + esc(m.text) + "</li>";
}

// A group's records as links to them, its words escaped.
GroupedStyle links_into(const std::string& table) {
  // Both the pointer and its null case are captured by value: the returned style does not depend
  // on `table` still existing.
  const Table* t = find_table(table);
  return {[t](std::int64_t number) {
            return t ? "<a href=\"" + record_url(*t, number) + "\">" + std::to_string(number) + "</a>"
                     : std::to_string(number);
          },
          [](std::string_view words) { return esc(words); }};
}

}  // namespace

std::string message_list(const std::vector<CalcMessage>& messages, std::string_view kind, std::string_view id) {
  std::string html = "<ul class=\"calc-messages " + std::string(kind) + "\" id=\"" + std::string(id) + "\">";
  for (const CalcMessage& m : messages) html += message_item(m);
  return html + "</ul>\n";
}

std::string warning_list(const std::vector<CalcMessage>& warnings) {
  std::string html = "<ul class=\"calc-messages warning\" id=\"warnings\">";
  // An untitled group is shown through its first record alone; a titled one takes the table for
  // all its links from that record.
  for (const calc::WarningGroup& g : calc::warning_groups(warnings))
    html += g.title.empty() ? message_item(*g.records.front())
                            : "<li>" + calc::group_text(g, links_into(g.records.front()->table)) + "</li>";
  return html + "</ul>\n";
}

std::string stale_results_box() {
  return message_box("warning", "Исходные данные изменены после этого расчёта: результаты устарели, выполните расчёт заново.",
                     "stale");
}

const std::vector<CalcMessage>& no_messages() {
  // RunOutcome holds a reference, so this list must outlive every run that uses it.
  static const std::vector<CalcMessage> none;
  return none;
}

std::string outcome_html(const RunOutcome& run, std::string_view shown) {
  std::string html = message_box(run.ok ? "ok" : "error", run.ok ? run.written : run.refused, "message");
  if (run.ok) html += shown;
  if (!run.errors.empty()) html += "<h2>Ошибки</h2>" + message_list(run.errors, "error", "errors");
  if (!run.warnings.empty()) html += "<h2>Предупреждения</h2>" + warning_list(run.warnings);
  return html;
}

}  // namespace netdesk::web
