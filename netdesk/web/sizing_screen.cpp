// The sizing screen, /sizing ("Подбор диаметров"): the sections to size (a
// list, all of a district, or every one) and the pipe types to choose from;
// the sizing runs on a thread of the server's while the page shows its bar;
// its report (every change «Ø108×4,0», the length and the metal weight per
// type) is written on request (the report shown, named by its run) through the same core function as
// `netdesk size --apply`, one transaction and one step of the history, and
// the last sizing written is undone as `netdesk size --undo` does it.
#include <algorithm>
#include <set>

#include "netdesk/calc/console.hpp"
#include "netdesk/calc/numbers.hpp"
#include "netdesk/calc/sizing.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/choices.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

// The key that ties the screen together: run() starts the job under it, and page_of() and apply()
// ask for its status by it, so all of them have to use the same one.
constexpr const char* kJob = "sizing";
constexpr const char* kTitle = "Подбор диаметров";
constexpr const char* kOrigin = "экран «Подбор диаметров»";

// The lookup is dereferenced unchecked, so `name` has to be a column of the sections table.
const Column& section_column(const char* name) { return *find_column(table_named("sections"), name); }

// `sections` and `district` refill the form after a refused request, so that the user corrects the
// entry instead of typing it again. A `district` of 0 stands for none chosen. The typed text is
// escaped because it goes back into an attribute.
std::string choose_form(const Exchange& ex, const Database& db, const std::string& sections, std::int64_t district) {
  std::string html = "<form method=\"post\" action=\"/sizing\" id=\"sizing-form\">" + csrf_field(ex) +
                     "<p><label>Участки: <input name=\"sections\" id=\"sections\" value=\"" + esc(sections) +
                     "\" placeholder=\"3,7,10-15\" maxlength=\"100000\"></label> "
                     "<label>и все участки района <select name=\"district\" id=\"district\"><option value=\"\">—</option>";
  for (const RecordChoice& d : choices_for(db, section_column("district")))
    html += "<option value=\"" + std::to_string(d.number) + "\"" + (d.number == district ? " selected" : "") + ">" +
            esc(d.title) + "</option>";
  html += "</select></label> (ничего не задано — все участки сети)</p><fieldset id=\"types\"><legend>Типы труб, из "
          "которых выбирать</legend>";
  // Every type is rendered ticked, so a form sent untouched chooses among all of them. The boxes
  // share one name, and request_of() reads the repeated values by index.
  for (const RecordChoice& p : choices_for(db, section_column("pipe_type")))
    html += "<label><input type=\"checkbox\" name=\"type\" value=\"" + std::to_string(p.number) + "\" checked> " +
            esc(p.title) + "</label> ";
  return html + "</fieldset><button type=\"submit\" name=\"run\" value=\"1\" id=\"run\">Подобрать</button></form>\n";
}

// "3, 7, 9 и ещё 4", as the refusals name records.
std::string numbers_of(const std::vector<std::int64_t>& numbers) {
  std::string text;
  // Ten numbers at most are written out and the rest only counted: 13 numbers give the first ten
  // and then "и ещё 3".
  for (std::size_t i = 0; i < numbers.size() && i < 10; ++i) text += (i ? ", " : "") + std::to_string(numbers[i]);
  if (numbers.size() > 10) text += " и ещё " + std::to_string(numbers.size() - 10);
  return text;
}

// Falls back to the bare number when the report holds no pipe of that type. The label is not
// escaped here, so callers pass the result through esc().
std::string type_text(const calc::SizingReport& r, std::int64_t type) {
  const auto it = r.pipes.find(type);
  return "тип " + std::to_string(type) + (it == r.pipes.end() ? "" : " «" + it->second.label + "»");
}

std::string totals_table(const calc::SizingReport& r, const std::vector<calc::TypeTotal>& totals, const char* id) {
  std::string html = "<table class=\"records\" id=\"" + std::string(id) +
                     "\"><thead><tr><th>Тип трубы</th><th>Длина, м</th><th>Масса металла, кг</th></tr></thead><tbody>";
  for (const calc::TypeTotal& t : totals)
    html += "<tr data-type=\"" + std::to_string(t.type) + "\"><td>" + esc(type_text(r, t.type)) + "</td><td>" +
            calc::result_number(t.length_m, 2) + "</td><td>" + calc::result_number(t.mass_kg, 1) + "</td></tr>";
  return html + "</tbody></table>\n";
}

std::string changes_table(const calc::SizingReport& r) {
  // A sizing that changes nothing is a good result, so it gets a message in place of an empty
  // table.
  if (r.changes.empty()) return message_box("info", "Изменений нет: у каждого участка уже наименьший подходящий тип.", "no-changes");
  std::string html = "<table class=\"records\" id=\"changes\"><thead><tr><th>Участок</th><th>Был</th><th>Стал</th></tr>"
                     "</thead><tbody>";
  for (const PipeChange& c : r.changes)
    html += "<tr data-section=\"" + std::to_string(c.section) + "\"><td><a href=\"/table/sections?record=" +
            std::to_string(c.section) + "\">" + std::to_string(c.section) + "</a></td><td>" + esc(type_text(r, c.old_type)) +
            "</td><td>" + esc(type_text(r, c.new_type)) + "</td></tr>";
  return html + "</tbody></table>\n";
}

std::string report_html(const Exchange& ex, const calc::SizingReport& r, const Jobs::Status& job) {
  std::string html = "<h2>Подбор, начатый в " + esc(job.started_at) + " UTC</h2><p id=\"summary\">Участков " +
                     std::to_string(r.sized) + ", типов труб " + std::to_string(r.types) +
                     " (выбор по внутреннему диаметру). Наименьшее давление после подбора: " +
                     calc::result_number(r.lowest_pressure_kpa, calc::decimals::kPressure) + " кПа в узле " +
                     std::to_string(r.lowest_node) + ".</p>";
  html += "<h2>Длина и масса металла по типам труб после подбора</h2>" + totals_table(r, r.after, "after");
  html += "<p id=\"mass\">Масса металла подбираемых участков: было " + calc::result_number(r.mass_before_kg, 1) +
          " кг, стало " + calc::result_number(r.mass_after_kg, 1) + " кг.</p>";
  if (!r.exempt_sections.empty())
    html += message_box("warning", "Скорость выше допустимой при любых подбираемых трубах у участков " +
                                       numbers_of(r.exempt_sections) + ": подберите и их.", "exempt");
  // The form carries the number of the run it was rendered from, which apply() compares with the
  // current one. With no changes there is nothing to write and the button is left out.
  if (!r.changes.empty())
    html += "<form method=\"post\" action=\"/sizing\">" + csrf_field(ex) +
            "<input type=\"hidden\" name=\"report\" value=\"" + std::to_string(job.run) + "\">"
            "<button type=\"submit\" name=\"apply\" value=\"1\" id=\"apply\">Записать в базу</button></form>\n";
  // The totals and the write first: the list of changes may run to thousands of rows.
  return html + "<h2>Изменения (" + std::to_string(r.changes.size()) + ")</h2>" + changes_table(r);
}

std::string undo_form(const Exchange& ex) {
  return "<form method=\"post\" action=\"/sizing\">" + csrf_field(ex) +
         "<button type=\"submit\" name=\"undo\" value=\"1\" id=\"undo\">Отменить последний записанный подбор</button>"
         "</form>\n";
}

// The pointer form of any_cast gives null instead of throwing when the outcome holds another type,
// so null covers both that and no outcome at all. The result points into the job's outcome: keep
// the Status alive while using it.
const calc::SizingReport* report_of(const Jobs::Status& job) {
  return job.outcome ? std::any_cast<calc::SizingReport>(job.outcome.get()) : nullptr;
}

// The order of the checks matters: a job that ended in an error has its text shown first, no
// report at all gives an empty string, a report that is not ok lists its errors, and only a good
// one reaches report_html().
std::string last_run(const Exchange& ex, const Jobs::Status& job) {
  if (!job.error.empty()) return message_box("error", "Подбор диаметров не выполнен: " + job.error, "message");
  const calc::SizingReport* r = report_of(job);
  if (!r) return "";
  if (!r->ok)
    return outcome_html({false, "", "Подбор диаметров не выполнен: база не изменена.", r->errors, no_messages()});
  return report_html(ex, *r, job);
}

void page_of(Exchange& ex, int status, const std::string& top, const std::string& sections = "", std::int64_t district = 0) {
  // The status is read once, so the choice between bar and form and the report below come from the
  // same snapshot even if the job ends meanwhile.
  const Jobs::Status job = ex.app.jobs.status(kJob);
  std::string body = top;
  auto db = ex.app.pool.lease();
  // While a sizing runs, the bar replaces both the form and the previous report, and so the button
  // that writes it.
  if (job.running) body += progress_bar(job, kJob, "Идёт подбор диаметров");
  else body += choose_form(ex, *db, sections, district) + last_run(ex, job);
  body += undo_form(ex);
  send_page(ex, status, kTitle, body);
}

// The request of the form: the sections listed and those of the district
// chosen (none of either: every section), the types ticked.
std::optional<calc::SizingRequest> request_of(Exchange& ex, const Database& db, std::string& problem) {
  // Each return of nullopt sets `problem` first, as run() shows that text to the user.
  calc::SizingRequest request;
  const std::string listed = ex.field("sections").value_or("");
  auto sections = calc::number_list(listed);
  if (!sections) {
    problem = "Участки: ожидается список номеров через запятую, например 3,7,10-15, не больше " +
              std::to_string(calc::kMaxListed) + " номеров (задано «" + listed.substr(0, 200) +
              (listed.size() > 200 ? "…" : "") + "»).";
    return std::nullopt;
  }
  // The set drops duplicates and sorts: "3,7" listed together with a district of sections 7 and 12
  // gives 3, 7, 12.
  std::set<std::int64_t> chosen(sections->begin(), sections->end());
  if (auto district = ex.number("district")) {
    const auto in_district = db.numbers_where("sections", "district", *district);
    // An empty district has to be refused here: with nothing listed the request would otherwise
    // stay empty, which means every section of the network.
    if (in_district.empty()) {
      problem = "В районе " + std::to_string(*district) + " нет участков.";
      return std::nullopt;
    }
    chosen.insert(in_district.begin(), in_district.end());
  }
  request.sections.assign(chosen.begin(), chosen.end());
  const std::size_t ticked = ex.req.get_param_value_count("type");
  for (std::size_t i = 0; i < ticked; ++i) {
    auto type = calc::number_list(ex.req.get_param_value("type", i));
    // The list parser is reused for a single number, so the size is checked too: "5" passes, while
    // "5,6" is refused.
    if (!type || type->size() != 1) {
      problem = "Типы труб: не понято «" + ex.req.get_param_value("type", i) + "».";
      return std::nullopt;
    }
    request.types.push_back(type->front());
  }
  // Unlike an empty list of sections, an empty list of types does not mean all of them.
  if (request.types.empty()) {
    problem = "Отметьте хотя бы один тип трубы, из которых выбирать.";
    return std::nullopt;
  }
  return request;
}

// Reads the request before any job is started, so a wrong entry is answered at once with 422 and
// the form refilled, and the job only gets a request that could be read.
void run(Exchange& ex) {
  std::string problem;
  std::optional<calc::SizingRequest> request;
  {
    // The block gives this lease back before page_of() or the job takes its own.
    auto db = ex.app.pool.lease();
    request = request_of(ex, *db, problem);
  }
  if (!request)
    return page_of(ex, 422, message_box("error", problem, "message"), ex.field("sections").value_or(""),
                   ex.number("district").value_or(0));
  App& app = ex.app;
  // The job may outlive this exchange, so it must not capture `ex`: it holds the application by
  // reference, which has to outlive the job, and its own copy of the request. The lambda is
  // mutable because it sets `progress` in that copy.
  const bool started = app.jobs.start(kJob, [&app, request = *request](const Jobs::Progress& progress) mutable -> std::any {
    auto db = app.pool.lease();
    request.progress = progress;
    // The result travels as std::any, and report_of() casts it back to SizingReport, so the two
    // types have to stay the same.
    return calc::size_pipes(*db, request);
  });
  if (!started)
    return page_of(ex, 409, message_box("warning", "Подбор диаметров уже идёт: второй не запущен, дождитесь конца первого.",
                                        "message"));
  // 303 makes the browser fetch the page with GET, so reloading it to follow the bar does not send
  // the form again.
  ex.res.set_redirect("/sizing", 303);
}

// Writes the report kept in the job's outcome, not anything sent by the browser, which only names
// the run.
void apply(Exchange& ex) {
  const Jobs::Status job = ex.app.jobs.status(kJob);
  const calc::SizingReport* r = job.running ? nullptr : report_of(job);
  // If the page shows run 4 and another tab has since finished run 5, "4" differs from "5" and the
  // write is refused, so nobody writes changes they have not seen. The check comes before any
  // database work.
  if (!r || !r->ok || ex.field("report").value_or("") != std::to_string(job.run))
    throw Refusal("Подбор диаметров не записан: показанный подбор заменён другим или ещё не закончен; обновите страницу");
  auto db = ex.app.pool.lease();
  db->set_origin(kOrigin);
  // The version of the input the report was computed from goes along with its changes. `r` points
  // into `job`, which therefore has to live until the count is printed below.
  apply_pipe_changes(*db, r->changes, r->input_version);
  page_of(ex, 200, message_box("ok", "Записано в базу: новые типы труб у участков (" + std::to_string(r->changes.size()) +
                                         "). Отменить — кнопкой ниже или на экране «История»; рассчитайте сеть заново.",
                               "message"));
}

void undo(Exchange& ex) {
  std::vector<PipeChange> undone;
  {
    // The lease ends with the block, before page_of() takes another; only the list of undone
    // changes is kept, for its count.
    auto db = ex.app.pool.lease();
    db->set_origin(kOrigin);
    undone = undo_pipe_changes(*db);
  }
  page_of(ex, 200, message_box("ok", "Подбор диаметров отменён: прежние типы труб возвращены участкам (" +
                                         std::to_string(undone.size()) + "); рассчитайте сеть заново.",
                               "message"));
}

}  // namespace

void add_sizing_routes(Routes& routes) {
  routes.get("/sizing", [](Exchange& ex) { page_of(ex, 200, ""); });
  // The three forms post to one address and are told apart by the button's name, as a browser
  // sends only the one pressed. A post with neither "apply" nor "undo" counts as a request to
  // size.
  routes.post("/sizing", [](Exchange& ex) {
    if (ex.has("apply")) return apply(ex);
    if (ex.has("undo")) return undo(ex);
    run(ex);
  });
}

}  // namespace netdesk::web
