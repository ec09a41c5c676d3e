// The seven record screens, /table/<name>: a page of the table's records and
// the form of one record, with previous / next, search by record number,
// write, cancel, delete (confirmed) and a new record. Only "write" and a
// confirmed "delete" change the database, each in one call of the core.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "netdesk/core/database.hpp"
#include "netdesk/core/history.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"
#include "netdesk/web/choices.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

// Used when the request names no size or one below 1.
constexpr int default_page_size = 20;
constexpr int max_page_size = 500;

// What one screen shows: a page of the table and the form.
struct View {
  // The table is held by reference, so it has to outlive the view.
  explicit View(const Table& t) : table(t) {}
  const Table& table;
  Page page;
  bool has_record = false;        // the form shows a stored record (else a new one)
  Fields values;                  // what the form holds: stored or as submitted
  // Travels through the form as a hidden field and comes back to put or remove. Without it
  // write_record treats the submission as a new record.
  std::optional<std::int64_t> version;   // the version the form was read at
  std::optional<std::int64_t> original;  // the stored record's number
  std::vector<FieldError> errors;
  std::string message;
  std::string message_kind = "info";
  // Left empty at either end of the table, where the navigation shows plain text instead of a
  // link.
  std::optional<std::int64_t> previous, next;
  // After a write refused because somebody else wrote the record since it
  // was read: the record as stored now, shown beside what was typed.
  std::optional<Fields> stored_now;
  // The records each field that names another table's may pick from.
  std::map<std::string, std::vector<RecordChoice>, std::less<>> references;
};

// After Ctrl+Z or Ctrl+Y: which step was undone or done again.
void say_history_step(View& view, const Database& db, const Exchange& ex) {
  // If a request carries both, "undone" wins. A missing number or an unknown step leaves the
  // message as it was.
  const bool undone = ex.has("undone");
  auto number = ex.number(undone ? "undone" : "redone");
  if (!number) return;
  auto step = history::step(db, *number);
  if (!step) return;
  view.message = std::string(undone ? "Отменён" : "Повторён") + " шаг " + std::to_string(step->step) + ": " + step->what +
                 ". Ctrl+Z — отменить, Ctrl+Y — повторить (курсор не в поле ввода).";
  view.message_kind = "ok";
}

std::string table_url(const Table& t) { return "/table/" + std::string(t.name); }

// With page 0 the address names no page, and show_screen works out which page holds the record.
// Record 12 on page 3 gives "?record=12&page=3".
std::string record_url(const Table& t, std::int64_t number, int page = 0) {
  std::string url = table_url(t) + "?record=" + std::to_string(number);
  if (page > 0) url += "&page=" + std::to_string(page);
  return url;
}

// False for a table whose key is not among its columns, the general data. Such a table gets no
// "new" link, no delete button and no check that the number stayed the same.
bool has_key_column(const Table& t) { return find_column(t, t.key) != nullptr; }

// Division rounded up: 41 records at 20 a page give (41 + 19) / 20 = 3. An empty table still
// counts as one page, so the paging line reads 1 of 1 and load_page has a valid last page.
int page_count(const Page& p) {
  if (p.total == 0 || p.size <= 0) return 1;
  return static_cast<int>((p.total + p.size - 1) / p.size);
}

// Brings the requested size into 1 to 500: 0 becomes 20 and 700 becomes 500. The upper limit is
// applied before the cast to int, so a huge number cannot overflow it.
int page_size(const Exchange& ex) {
  auto size = ex.number("size");
  if (!size || *size < 1) return default_page_size;
  return static_cast<int>(std::min<long long>(*size, max_page_size));
}

// The page that holds a record: the records before it in key order.
int page_of(const Database& db, const Table& t, std::int64_t number, int size) {
  // With 20 records before it and 20 a page, a record is the first on page 20 / 20 + 1 = 2; with
  // 19 before it, it is the last on page 1.
  return static_cast<int>(db.position(t.name, number) / size) + 1;
}

// The total is known only after a first read, so a page past the end costs a second one. Page 9 of
// a table with three pages comes back as page 3, and a page below 1 as page 1.
Page load_page(const Database& db, const Table& t, int page, int size) {
  Page p = db.list(t.name, std::max(page, 1), size);
  int last = page_count(p);
  if (p.page > last) p = db.list(t.name, last, size);
  return p;
}

// Fills the form from a stored record and looks up its neighbours. The page of the table is loaded
// separately by the callers.
void show_record(View& view, const Database& db, const Record& record) {
  view.has_record = true;
  view.values = record.fields;
  view.version = record.version;
  view.original = record.number;
  if (auto prev = db.neighbour(view.table.name, record.number, -1)) view.previous = prev->number;
  if (auto next = db.neighbour(view.table.name, record.number, +1)) view.next = next->number;
}

// Several errors of one column are joined with "; "; an empty result means the field is valid, and
// render_input relies on that.
std::string error_of(const View& view, std::string_view column) {
  std::string text;
  for (const auto& e : view.errors) {
    if (e.column == column) text += (text.empty() ? "" : "; ") + e.message;
  }
  return text;
}

// A column missing from the values reads as empty.
std::string value_of(const View& view, std::string_view column) {
  auto it = view.values.find(column);
  return it == view.values.end() ? std::string() : it->second;
}

// Draws one field as one of three controls: a list of the column's fixed choices, a list of
// records from the table it refers to, or a text input. A reference whose list is empty falls
// through to the text input, so a number can still be typed.
std::string render_input(const View& view, const Column& c) {
  std::string name(c.name);
  std::string value = value_of(view, c.name);
  std::string error = error_of(view, c.name);
  bool key = c.name == view.table.key;
  std::string html = "<div class=\"field" + std::string(error.empty() ? "" : " invalid") + "\">";
  html += "<label for=\"f-" + name + "\">" + esc(c.label) + (c.required ? " *" : "") + "</label>";
  // Closes its own quotes: without an error the attribute names just the limits text, with one it
  // also names the error text and marks the field invalid. The ids must match the spans written at
  // the end.
  std::string described = " aria-describedby=\"l-" + name + (error.empty() ? "\"" : " e-" + name + "\" aria-invalid=\"true\"");
  if (!c.choices.empty()) {  // the pressure class: one of three words, shown in Russian beside them
    html += "<select id=\"f-" + name + "\" name=\"" + name + "\"" + described + ">";
    // Tracks whether the current value was among the choices offered.
    bool known = false;
    for (const Choice& choice : choices_of(c)) {
      bool selected = choice.word == value;
      known = known || selected;
      html += "<option value=\"" + std::string(choice.word) + "\"" + (selected ? " selected" : "") + ">" +
              esc(choice_shown(c, choice.word)) + "</option>";
    }
    // A value outside the list stays as a selected extra option. Otherwise the browser would
    // select the first choice and the next write would silently change the field.
    if (!known && !value.empty()) html += "<option value=\"" + esc(value) + "\" selected>" + esc(value) + "</option>";
    html += "</select>";
  } else if (auto list = view.references.find(c.name); list != view.references.end() && !list->second.empty()) {
    // A pipe type, a district, a node: the records themselves to pick from.
    html += "<select id=\"f-" + name + "\" name=\"" + name + "\"" + described + ">";
    // The blank option is left out just when the field is required and already filled. A required
    // field that is still empty keeps it, so that no record is picked by default.
    if (!c.required || value.empty()) html += std::string("<option value=\"\"") + (value.empty() ? " selected" : "") + ">—</option>";
    // An empty value is covered by the blank option above.
    bool known = value.empty();
    for (const RecordChoice& choice : list->second) {
      std::string number = std::to_string(choice.number);
      // Compared as text: "7" matches record 7, while "07" does not and is kept below as an
      // unknown number.
      known = known || number == value;
      html += "<option value=\"" + number + "\"" + (number == value ? " selected" : "") + ">" + esc(choice.title) + "</option>";
    }
    // Keeps a reference to a record that is not in the list visible, for the same reason as an
    // unknown choice above.
    if (!known) html += "<option value=\"" + esc(value) + "\" selected>" + esc(value) + " (нет такой записи)</option>";
    html += "</select>";
  } else {
    // Only hints which on-screen keyboard to show. The input takes any text, so a wrong value
    // reaches the core and is refused with its own words.
    const char* mode = c.type == ColumnType::Text ? "text" : (c.type == ColumnType::Integer ? "numeric" : "decimal");
    html += "<input type=\"text\" id=\"f-" + name + "\" name=\"" + name + "\" value=\"" + esc(value) + "\" inputmode=\"" +
            mode + "\"" + described;
    // A stored record keeps its number: renumbering is a new record.
    if (key && view.has_record) html += " readonly";
    html += ">";
  }
  if (!c.unit.empty()) html += "<span class=\"unit\">" + esc(c.unit) + "</span>";
  // What the core takes, from the description it checks against.
  html += "<span class=\"limits\" id=\"l-" + name + "\">" + esc(limits_text(c)) + "</span>";
  if (!error.empty()) html += "<span class=\"error\" id=\"e-" + name + "\">" + esc(error) + "</span>";
  html += "</div>\n";
  return html;
}

// Only the value is escaped; names are expected to be plain literals.
std::string hidden(std::string_view name, std::string_view value) {
  return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + esc(value) + "\">";
}

// What the next post needs to know about this one: which record, at which version, and which page
// and size to show again after a refusal. For a new record version and original are sent empty.
std::string state_fields(const Exchange& ex, const View& view) {
  std::string html = csrf_field(ex);
  html += hidden("version", view.version ? std::to_string(*view.version) : "");
  html += hidden("original", view.original ? std::to_string(*view.original) : "");
  html += hidden("page", std::to_string(view.page.page));
  html += hidden("size", std::to_string(view.page.size));
  return html;
}

// What is stored now beside what was typed, field by field where they differ.
std::string render_conflict(const View& view) {
  // Needs stored_now to be set; render_form checks that before calling.
  std::string rows;
  for (const Column& c : view.table.columns) {
    auto stored = view.stored_now->find(c.name);
    std::string now = stored == view.stored_now->end() ? "" : stored->second;
    std::string typed = value_of(view, c.name);
    // Text is compared, so "5" and "5.0" count as different and are both shown.
    if (now == typed) continue;
    rows += "<tr data-column=\"" + std::string(c.name) + "\"><th>" + esc(c.label) + (c.unit.empty() ? "" : ", " + esc(c.unit)) +
            "</th><td class=\"stored\">" + esc(now) + "</td><td class=\"typed\">" + esc(typed) + "</td></tr>";
  }
  if (rows.empty()) return "<p id=\"conflict\">Записанное сейчас совпадает с введённым.</p>\n";
  return "<table id=\"conflict\" class=\"conflict\"><thead><tr><th>Поле</th><th>Записано сейчас</th><th>Введено</th></tr>"
         "</thead><tbody>" + rows + "</tbody></table>\n";
}

std::string render_form(const Exchange& ex, const View& view) {
  std::string html = "<section class=\"record\"><h2>";
  html += view.has_record ? "Запись " + esc(std::to_string(*view.original)) : std::string("Новая запись");
  html += "</h2>\n";
  std::string general;
  // Collects the errors that have no field to stand beside: those without a column and those
  // naming one this table does not have. The others are drawn by render_input.
  for (const auto& e : view.errors) {
    if (e.column.empty() || !find_column(view.table, e.column)) general += (general.empty() ? "" : "; ") + e.message;
  }
  if (!general.empty()) html += message_box("error", general, "record-errors");
  if (view.stored_now) html += render_conflict(view);
  // With novalidate the browser does no checking of its own, so the messages come from the server.
  html += "<form method=\"post\" action=\"" + table_url(view.table) + "\" id=\"record-form\" novalidate>\n";
  html += state_fields(ex, view) + "\n";
  for (const Column& c : view.table.columns) html += render_input(view, c);
  // "write" stands first because pressing Enter in a text field uses the form's first submit
  // button; with another button first, Enter would do that instead.
  html += "<div class=\"buttons\">"
          "<button type=\"submit\" name=\"write\" value=\"1\" id=\"write\">Записать</button>"
          "<button type=\"submit\" name=\"cancel\" value=\"1\" id=\"cancel\">Отменить</button>";
  // The general data are one record: written, never deleted or added to.
  if (view.has_record && has_key_column(view.table)) {
    // Asks for confirmation first: this post carries no "confirm" field, and delete_record answers
    // it with a question.
    html += "<button type=\"submit\" name=\"delete\" value=\"1\" id=\"delete\" class=\"danger\">Удалить…</button>";
  }
  html += "</div>\n</form>\n</section>\n";
  return html;
}

// The links name a record but no page, so stepping past the end of a page opens the page where the
// neighbour stands.
std::string render_record_nav(const View& view) {
  const Table& t = view.table;
  std::string html = "<nav class=\"record-nav\">";
  if (view.previous) html += "<a id=\"previous\" rel=\"prev\" href=\"" + record_url(t, *view.previous) + "\">‹ Предыдущая</a>";
  else html += "<span class=\"disabled\">‹ Предыдущая</span>";
  if (view.next) html += "<a id=\"next\" rel=\"next\" href=\"" + record_url(t, *view.next) + "\">Следующая ›</a>";
  else html += "<span class=\"disabled\">Следующая ›</span>";
  if (has_key_column(t)) html += "<a id=\"new\" href=\"" + table_url(t) + "?new=1\">Новая запись</a>";
  // A GET form that submits to the same screen as "record", so a search and a link to a record
  // take the same path through show_screen.
  html += "<form method=\"get\" action=\"" + table_url(t) + "\" class=\"search\" role=\"search\">"
          "<label for=\"find\">Номер записи</label>"
          "<input type=\"text\" id=\"find\" name=\"record\" inputmode=\"numeric\">"
          "<button type=\"submit\" name=\"search\" value=\"1\" id=\"search\">Найти</button></form>";
  html += "</nav>\n";
  return html;
}

// Carries the size along, so that paging does not fall back to the default. It names no record, so
// the form shows the first one of the new page. The text is inserted unescaped.
std::string page_link(const View& view, int page, std::string_view text, std::string_view id) {
  std::string url = table_url(view.table) + "?page=" + std::to_string(page) + "&size=" + std::to_string(view.page.size);
  return "<a id=\"" + std::string(id) + "\" href=\"" + url + "\">" + std::string(text) + "</a>";
}

// Links appear only where they lead somewhere: page 2 of 3 has all four, page 1 of 3 just the two
// forward ones, and a single page none.
std::string render_paging(const View& view) {
  int pages = page_count(view.page);
  int p = view.page.page;
  std::string html = "<nav class=\"paging\">";
  if (p > 1) html += page_link(view, 1, "« Первая", "first-page") + page_link(view, p - 1, "‹ Назад", "previous-page");
  html += "<span id=\"page-info\">Страница " + std::to_string(p) + " из " + std::to_string(pages) + ", записей " +
          std::to_string(view.page.total) + "</span>";
  if (p < pages) html += page_link(view, p + 1, "Вперёд ›", "next-page") + page_link(view, pages, "Последняя »", "last-page");
  html += "</nav>\n";
  return html;
}

std::string render_table(const View& view) {
  const Table& t = view.table;
  std::string html = "<section class=\"records\"><table id=\"records\"><thead><tr>";
  for (const Column& c : t.columns) {
    html += "<th>" + esc(c.label);
    if (!c.unit.empty()) html += ", " + esc(c.unit);
    html += "</th>";
  }
  html += "</tr></thead><tbody>\n";
  for (const Record& r : view.page.records) {
    // The has_record test keeps a form for a new record from marking a row.
    bool current = view.has_record && view.original == r.number;
    html += "<tr data-record=\"" + std::to_string(r.number) + "\"" + (current ? " class=\"current\"" : "") + ">";
    bool first = true;
    for (const Column& c : t.columns) {
      auto it = r.fields.find(c.name);
      std::string value = it == r.fields.end() ? "" : esc(choice_shown(c, it->second));
      // The first column carries the link to the record. If its value is empty, the record's
      // number is shown instead, so that the row can still be opened.
      if (first) value = "<a href=\"" + record_url(t, r.number, view.page.page) + "\">" + (value.empty() ? std::to_string(r.number) : value) + "</a>";
      html += "<td>" + value + "</td>";
      first = false;
    }
    html += "</tr>\n";
  }
  html += "</tbody></table>\n" + render_paging(view) + "</section>\n";
  return html;
}


// Takes the view by value because it adds the reference lists to it. The callers still hold their
// own connection here, so one request can have two out at once; the pool opens another rather than
// wait. The inner block gives this one back before the page is drawn.
void send_view(Exchange& ex, View view, int status) {
  {
    auto db = ex.app.pool.lease();
    for (const Column& c : view.table.columns)
      if (!c.references.empty()) view.references[std::string(c.name)] = choices_for(*db, c);
  }
  std::string body;
  if (!view.message.empty()) body += message_box(view.message_kind, view.message, "message");
  body += render_record_nav(view);
  body += "<div class=\"screen\">" + render_form(ex, view) + render_table(view) + "</div>";
  send_page(ex, status, view.table.title, body, history_keys_head(ex));
}

// On an unknown name it has already sent the 404, so a caller that gets null must return without
// writing to the response.
const Table* table_of(Exchange& ex) {
  const Table* t = find_table(ex.path_part(1));
  if (!t) send_message_page(ex, 404, "Нет такой таблицы", "Таблицы «" + ex.path_part(1) + "» нет.");
  return t;
}

// Chooses the record first, then the page around it, then the message. The form shows the
// requested record, or else the first one of the page, or else stays blank for a new record.
void show_screen(Exchange& ex) {
  const Table* t = table_of(ex);
  if (!t) return;
  auto db = ex.app.pool.lease();
  int size = page_size(ex);
  View view(*t);
  int status = 200;
  std::optional<Record> record;
  // "new" wins over "record" if both are given.
  if (ex.has("record") && !ex.has("new")) {
    auto number = ex.number("record");
    // Something that is not a number leaves the record empty and is reported as not found, just
    // like a number nobody has.
    if (number) record = db->get(t->name, *number);
    // After an undo took the record away, the table's first one is shown.
    if (!record && !ex.has("undone") && !ex.has("redone")) {
      view.message = "Запись «" + ex.field("record").value_or("") + "» не найдена.";
      view.message_kind = "warning";
      status = 404;
    }
  }
  int page = static_cast<int>(ex.number("page").value_or(0));
  // The page is worked out from the record only if the request named none. With neither a page nor
  // a record it is the first.
  if (page < 1) page = record ? page_of(*db, *t, record->number, size) : 1;
  view.page = load_page(*db, *t, page, size);
  // A failed search has status 404 and keeps the form blank, so that the first record is not
  // mistaken for the one searched for. An empty table also ends with a blank form.
  if (!record && !ex.has("new") && status == 200 && !view.page.records.empty()) record = view.page.records.front();
  if (record) show_record(view, *db, *record);
  // These two come from the redirects after a write and a delete. The comma joins both assignments
  // under the one condition.
  if (auto n = ex.number("written")) view.message = "Запись " + std::to_string(*n) + " записана.", view.message_kind = "ok";
  if (auto n = ex.number("deleted")) view.message = "Запись " + std::to_string(*n) + " удалена.", view.message_kind = "ok";
  // Comes last so that its message replaces any set above.
  say_history_step(view, *db, ex);
  send_view(ex, view, status);
}

// Each column of the table gets an entry, empty when the form did not send it. Posted names that
// are not columns are ignored.
Fields submitted_fields(const Exchange& ex, const Table& t) {
  Fields fields;
  for (const Column& c : t.columns) fields[std::string(c.name)] = ex.field(std::string(c.name)).value_or("");
  return fields;
}

// The screen again after a refused write or delete: the stored page, the
// form as the user left it, the reason beside the fields.
void send_refused(Exchange& ex, const Table& t, const Database& db, View view, int status) {
  // Page and size come from the hidden fields of the refused form, so the user stays on the same
  // page of the table.
  view.page = load_page(db, t, static_cast<int>(ex.number("page").value_or(1)), page_size(ex));
  // A view built by write_record has no neighbours yet, so they are looked up here.
  if (view.original) {
    if (auto prev = db.neighbour(t.name, *view.original, -1)) view.previous = prev->number;
    if (auto next = db.neighbour(t.name, *view.original, +1)) view.next = next->number;
  }
  send_view(ex, view, status);
}

// A write refused because the record was written or deleted by somebody
// else since the form was read: the form keeps what was typed and now
// carries the stored version (none when the record is gone), so that the
// next "Записать", made after seeing both, writes over it knowingly. A third
// writer in between is refused again the same way.
void take_newer_record(View& view, const Database& db) {
  // A new record has no earlier version to compare with.
  if (!view.version || !view.original) return;
  std::optional<Record> stored = db.get(view.table.name, *view.original);
  std::string name = "Запись " + std::to_string(*view.original);
  // A value's own refusal still stands beside its field; its words follow.
  std::string also = view.errors.empty() ? "" : " " + view.message;
  if (!stored) {
    // Without a version the next write goes to put as a new record. Clearing has_record also makes
    // the number field editable again and removes the delete button.
    view.version.reset();
    view.has_record = false;
    view.message = name + " удалена другим пользователем, пока вы её правили. «Записать» запишет её заново с "
                   "введёнными значениями, «Отменить» оставит её удалённой." + also;
  } else if (stored->version != *view.version) {
    // Say the form was read at version 3 and the record is now at 5: the form goes out again with
    // 5, and the next write is checked against that. If the versions are equal, the refusal was
    // about the values, and its message stays as it was.
    view.version = stored->version;
    view.stored_now = stored->fields;
    view.message = name + " изменена другим пользователем, пока вы её правили: ниже записанное сейчас и введённое вами. "
                   "«Записать» запишет введённое поверх, «Отменить» оставит записанное." + also;
  }
}

// One path for both new and existing records: the version posted with the form tells them apart.
// Success ends in a redirect, a refusal in the same form with what was typed still in it.
void write_record(Exchange& ex, const Table& t) {
  auto db = ex.app.pool.lease();
  View view(t);
  view.values = submitted_fields(ex, t);
  view.version = ex.number("version");
  view.original = ex.number("original");
  view.has_record = view.version.has_value();
  try {
    // Compared as text against the number the form was opened with: record 12 submitted as 15 is
    // refused before the core is called. Thrown as a Refusal so that the catch below shows it
    // beside the field like any other.
    if (view.version && has_key_column(t) && view.values[std::string(t.key)] != std::to_string(view.original.value_or(0))) {
      throw Refusal("Номер записи не меняется: запишите новую запись с другим номером.",
                    {{std::string(t.key), "номер записи не меняется"}});
    }
    Fields fields = view.values;
    if (!has_key_column(t)) fields.erase(std::string(t.key));
    db->set_origin("экран «" + std::string(t.title) + "»");
    Record stored = db->put(t.name, fields, view.version);
    // A 303 makes the browser fetch the record with GET, so reloading the page does not write
    // again. The number is taken from what put returned.
    ex.res.set_redirect(record_url(t, stored.number) + "&written=" + std::to_string(stored.number), 303);
  } catch (const Refusal& refusal) {
    view.errors = refusal.errors;
    view.message = refusal.what();
    view.message_kind = "error";
    // Must follow the three assignments above, since it reads the errors and the message and may
    // put its own text before the latter.
    take_newer_record(view, *db);
    send_refused(ex, t, *db, std::move(view), 422);
  }
}

// Shows the record's values and asks again. The version sent along is the one just read, not the
// one from the earlier form, so the confirmed delete is checked against what this page shows.
void confirm_delete(Exchange& ex, const Table& t, const Record& record) {
  View view(t);
  // No page of records is loaded; these two are set because state_fields reads them.
  view.page.page = static_cast<int>(ex.number("page").value_or(1));
  view.page.size = page_size(ex);
  view.version = record.version;
  view.original = record.number;
  std::string body = message_box("warning", "Удалить запись " + std::to_string(record.number) + "? Это действие нельзя отменить.", "confirm");
  body += "<dl class=\"values\">";
  for (const Column& c : t.columns) {
    auto it = record.fields.find(c.name);
    body += "<dt>" + esc(c.label) + "</dt><dd>" + esc(it == record.fields.end() ? "" : it->second) + " " + esc(c.unit) + "</dd>";
  }
  // Posts to the same address as the record form. The extra "confirm" field is what makes
  // delete_record go through with it.
  body += "</dl><form method=\"post\" action=\"" + table_url(t) + "\">" + state_fields(ex, view) + hidden("confirm", "1") +
          "<div class=\"buttons\"><button type=\"submit\" name=\"delete\" value=\"1\" id=\"confirm-delete\" class=\"danger\">Да, удалить</button>"
          "<button type=\"submit\" name=\"cancel\" value=\"1\" id=\"cancel\">Нет, оставить</button></div></form>";
  send_page(ex, 200, t.title, body);
}

// Runs twice for one deletion: the first post leads to the question, the second, with "confirm",
// removes the record. The record is read anew each time, so one that disappeared in between gives
// a 404.
void delete_record(Exchange& ex, const Table& t) {
  auto db = ex.app.pool.lease();
  auto number = ex.number("original");
  std::optional<Record> record = number ? db->get(t.name, *number) : std::nullopt;
  if (!record) {
    send_message_page(ex, 404, t.title, "Записи нет: её уже удалили или она не была записана.");
    return;
  }
  // A missing field also differs from "1", so without an explicit confirmation nothing is removed.
  if (ex.field("confirm") != "1") {
    confirm_delete(ex, t, *record);
    return;
  }
  try {
    db->set_origin("экран «" + std::string(t.title) + "»");
    db->remove(t.name, *number, ex.number("version"));
    std::string url = table_url(t) + "?deleted=" + std::to_string(*number);
    // The page may no longer exist: with 41 records at 20 a page, deleting the only one on page 3
    // leaves 40, and load_page then shows page 2.
    if (auto page = ex.number("page")) url += "&page=" + std::to_string(*page);
    ex.res.set_redirect(url, 303);
  } catch (const Refusal& refusal) {
    // Shows the record as read at the start of this request, since the confirmation form carries
    // no field values to put back.
    View view(t);
    show_record(view, *db, *record);
    view.message = refusal.what();  // the core's refusal names the record and why
    view.message_kind = "error";
    view.errors = refusal.errors;
    send_refused(ex, t, *db, std::move(view), 409);
  }
}

// The name of the pressed button decides what happens. Cancel is tested first, so a post that
// carries it never reaches a change of the database.
void post_screen(Exchange& ex) {
  const Table* t = table_of(ex);
  if (!t) return;
  if (ex.has("cancel")) {
    // Back to what is stored; nothing is written.
    auto original = ex.number("original");
    // Returns to the record the form was opened on, or to the table's first page if it was a new
    // one.
    ex.res.set_redirect(original ? record_url(*t, *original) : table_url(*t), 303);
  } else if (ex.has("delete")) {
    delete_record(ex, *t);
  } else if (ex.has("write")) {
    write_record(ex, *t);
  } else {
    send_message_page(ex, 400, t->title, "Неизвестное действие формы.");
  }
}

}  // namespace

// Both routes share one pattern, whose captured part is the name that table_of looks up. Only
// lower-case Latin letters match, so a table whose name has a digit or an underscore would not be
// reached.
void add_record_routes(Routes& routes) {
  routes.get(R"(/table/([a-z]+))", show_screen);
  routes.post(R"(/table/([a-z]+))", post_screen);
}

}  // namespace netdesk::web
