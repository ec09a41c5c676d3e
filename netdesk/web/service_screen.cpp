// The service screen, /service: CSV import and export, migration of a
// working directory, the work files, the whole complex, and a backup of the
// database. Uploads are unpacked into a fresh folder inside the work folder
// under the names the core expects, never under a name the browser sent.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>

#include <set>

#include "dosrt/filename.hpp"
#include "netdesk/calc/chain.hpp"
#include "netdesk/calc/process.hpp"
#include "netdesk/calc/report.hpp"
#include "netdesk/core/backup.hpp"
#include "netdesk/core/interchange.hpp"
#include "netdesk/core/migrate.hpp"
#include "netdesk/core/workfiles.hpp"
#include "netdesk/calc/calculation.hpp"
#include "netdesk/core/system.hpp"
#include "netdesk/core/tables.hpp"
#include "netdesk/web/calc_messages.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"
#include "netdesk/web/scratch.hpp"

namespace netdesk::web {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into memory, which lets a handler answer with the bytes after its Scratch
// folder is gone. A file that cannot be opened gives an empty string and no error, so a caller
// that must tell the two apart tests the file first, as work_file does.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends a copy of the database made in a scratch folder. The copy is read into the response body
// before the handler returns, because the destructor of Scratch then removes the folder with the
// file in it.
void backup(Exchange& ex) {
  auto db = ex.app.pool.lease();
  Scratch scratch(ex.app.work_dir, "backup");
  fs::path file = scratch.path() / "copy.sqlite";
  backup_database(*db, file, false);
  // The download is named after the database and the time: net.db gives
  // "net-20261231-181500.sqlite". The file on disk keeps its fixed name, which nobody outside
  // sees.
  std::string name = ex.app.pool.file().stem().string() + "-" + utc_timestamp() + ".sqlite";
  ex.res.set_header("Content-Disposition", "attachment; filename=\"" + url_part(name) + "\"");
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(read_file(file), "application/vnd.sqlite3");
}

// A file the server wrote into the work folder (work files, reports of a
// run), by its name relative to the folder.
void work_file(Exchange& ex) {
  // The route's pattern lets slashes through, so the name may lead into a subfolder, as
  // "workfiles/TALVO.WK1" does; confine judges the whole relative path.
  auto file = confine(ex.app.work_dir, ex.path_part(1));
  std::error_code ec;
  // The optional is tested before it is dereferenced. An empty one means the name was refused and
  // gives 403; a missing file, or a folder, gives 404.
  if (!file || !fs::is_regular_file(*file, ec)) {
    send_message_page(ex, file ? 404 : 403, "Файл", file ? "Такого файла в рабочей папке нет." : "Имя файла выходит за рабочую папку: отказано.");
    return;
  }
  ex.res.set_header("Content-Disposition", "attachment; filename=\"" + url_part(file->filename().string()) + "\"");
  ex.res.set_content(read_file(*file), "application/octet-stream");
}

// Joins its arguments as they are, without escaping, so the body must be finished HTML and any
// data inside it must have gone through esc() already.
std::string section(std::string_view id, std::string_view title, std::string_view body) {
  return "<section class=\"service\" id=\"" + std::string(id) + "\"><h2>" + std::string(title) + "</h2>" + std::string(body) + "</section>\n";
}

// The form is multipart, so its token arrives as a part of the body and not as a parameter;
// form_token in server.cpp looks in both places. Inputs and button text are inserted unescaped and
// must be ready markup.
std::string upload_form(const Exchange& ex, std::string_view action, std::string_view id, std::string_view inputs, std::string_view button) {
  return "<form method=\"post\" action=\"" + std::string(action) + "\" enctype=\"multipart/form-data\" id=\"" + std::string(id) + "\">" +
         csrf_field(ex) + std::string(inputs) + "<button type=\"submit\" name=\"" + std::string(id) + "\" value=\"1\">" +
         std::string(button) + "</button></form>";
}

// The table whose CSV file this is, by its name without regard to case.
const Table* table_of_file(std::string_view name) {
  // Only the given name is lowered, not the table's, so a table can be found only if its own file
  // name has no capital ASCII letters. "Nodes.CSV" would match a table file "nodes.csv". The
  // result points into tables() and is nullptr when nothing matches.
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  };
  for (const Table& t : tables()) {
    if (lower(name) == t.file) return &t;
  }
  return nullptr;
}

std::string expected_files() {
  std::string names;
  for (const Table& t : tables()) {
    if (!names.empty()) names += ", ";
    names += t.file;
  }
  return names;
}

// The common answer of the import, migration and work file handlers: a message, then the details
// as a list, left out when there are none. The lines are escaped here because they may quote file
// names sent by the browser; callers pass them as plain text.
void send_report(Exchange& ex, int status, std::string_view title, std::string_view kind, std::string_view message,
                 const std::vector<std::string>& lines) {
  std::string body = message_box(kind, message, "message");
  if (!lines.empty()) {
    body += "<ul class=\"report\" id=\"report\">";
    for (const auto& line : lines) body += "<li>" + esc(line) + "</li>";
    body += "</ul>";
  }
  body += "<p><a href=\"/service\">Сервис</a> · <a href=\"/\">Главное меню</a></p>";
  send_page(ex, status, title, body);
}

// The uploaded CSV files, each under its table's file name in a folder of
// its own, then the core's import: all of them or nothing.
void import_csv(Exchange& ex) {
  // Declared first, so the folder outlives the import that reads from it and is removed on every
  // way out, exceptions included.
  Scratch scratch(ex.app.work_dir, "import");
  std::vector<std::string> problems;
  std::set<std::string> taken;
  // All the chosen files share the one input name "files", hence a range and not a single lookup.
  // Problems are collected over the whole range, so the user sees them together.
  for (auto [it, end] = ex.req.files.equal_range("files"); it != end; ++it) {
    const auto& part = it->second;
    // A file input left blank still sends a part, with neither name nor content; it is no mistake
    // of the user's. A named but empty file goes on to the import.
    if (part.filename.empty() && part.content.empty()) continue;
    // Any folders in the sent name are cut off, and what remains serves only to find the table;
    // the file is written under the table's own name.
    std::string name = fs::path(part.filename).filename().string();
    const Table* t = table_of_file(name);
    if (!t) {
      // The set holds table names, not sent names, so two files differing only in case count as
      // the same table chosen twice and do not overwrite one another.
      problems.push_back(name + ": не файл таблицы сети; ожидаются " + expected_files());
    } else if (!taken.insert(std::string(t->file)).second) {
      problems.push_back(name + ": файл выбран дважды");
    } else {
      // The temporary stream is closed at the end of this statement, so the content is flushed
      // before import_folder opens the file.
      std::ofstream(scratch.path() / std::string(t->file), std::ios::binary) << part.content;
    }
  }
  // One bad file stops the whole import, even if others were accepted, and this happens before a
  // database connection is taken. If only blank parts came, the list is empty and gets a line of
  // its own, so the report always has a reason.
  if (!problems.empty() || taken.empty()) {
    if (taken.empty() && problems.empty()) problems.push_back("не выбрано ни одного файла CSV");
    send_report(ex, 422, "Загрузка CSV", "error", "Ничего не загружено:", problems);
    return;
  }
  auto db = ex.app.pool.lease();
  // Refusal is caught here to show its separate errors with status 422. Other standard exceptions
  // pass on to the wrapper around each handler in server.cpp, which answers with a message page.
  try {
    db->set_origin("экран «Сервис»");
    std::string names;
    for (const std::string& file : taken) names += (names.empty() ? "" : ", ") + file;
    ImportOptions options;
    options.what = "загрузка CSV: " + names;
    ImportSummary summary = import_folder(*db, scratch.path(), options);
    std::vector<std::string> lines;
    for (const auto& f : summary.files) lines.push_back(describe(f));
    send_report(ex, 200, "Загрузка CSV", "ok", "Загружено; таблицы из этих файлов заменены.", lines);
  } catch (const Refusal& refusal) {
    std::vector<std::string> lines;
    for (const auto& e : refusal.errors) lines.push_back(e.column.empty() ? e.message : e.column + ": " + e.message);
    // A refusal may carry no separate errors; its general text then takes their place, since the
    // heading above the list gives no cause.
    if (lines.empty()) lines.push_back(refusal.what());
    send_report(ex, 422, "Загрузка CSV", "error", "Ничего не загружено: база данных не изменена.", lines);
  }
}

// Exports through a scratch folder and sends back just the file of the requested table. The name
// in the header and on disk comes from the table found, not from the address, so its case does not
// matter.
void export_csv(Exchange& ex) {
  const Table* t = table_of_file(ex.path_part(1));
  if (!t) {
    send_message_page(ex, 404, "Выгрузка CSV", "Нет такой таблицы; файлы: " + expected_files());
    return;
  }
  Scratch scratch(ex.app.work_dir, "export");
  {
    // The inner block gives the connection back as soon as the export is written; reading the file
    // and building the answer do not need it.
    auto db = ex.app.pool.lease();
    export_folder(*db, scratch.path());
  }
  ex.res.set_header("Content-Disposition", "attachment; filename=\"" + std::string(t->file) + "\"");
  ex.res.set_header("Cache-Control", "no-store");
  ex.res.set_content(read_file(scratch.path() / std::string(t->file)), "text/csv; charset=utf-8");
}

// The files of a working directory the migration reads, each uploaded in
// an input of its own name.
constexpr std::string_view workdir_files[] = {"TALVO.WK1", "TALVO.WK2", "trub.wrk", "razbor.txt"};

// A working directory for the migration: the uploaded files in a folder of
// their own, or a folder named inside the work folder. nullopt: answered.
std::optional<fs::path> migration_source(Exchange& ex, const Scratch& scratch) {
  // Uploaded files take precedence: if even one came, the "dir" field is not looked at. When
  // nullopt is returned a report has already been sent, so the caller must simply stop.
  bool uploaded = false;
  for (std::string_view name : workdir_files) {
    if (!ex.req.has_file(std::string(name).c_str())) continue;
    const auto& part = ex.req.get_file_value(std::string(name).c_str());
    if (part.filename.empty() && part.content.empty()) continue;
    // The name on disk is taken from the fixed list that also names the form's inputs, so the name
    // the browser gave the file plays no part.
    std::ofstream(scratch.path() / std::string(name), std::ios::binary) << part.content;
    uploaded = true;
  }
  // This path belongs to the caller's Scratch, which must stay alive until the migration has
  // finished reading.
  if (uploaded) return scratch.path();
  std::string dir = ex.field("dir").value_or("");
  if (dir.empty()) {
    send_report(ex, 422, "Перенос рабочего каталога", "error", "Выберите файлы рабочего каталога или укажите папку.", {});
    return std::nullopt;
  }
  auto folder = confine(ex.app.work_dir, dir);
  std::error_code ec;
  if (!folder) {
    send_report(ex, 403, "Перенос рабочего каталога", "error", "Папка «" + dir + "» выходит за рабочую папку сервера: отказано.", {});
    return std::nullopt;
  }
  // confine accepts names that do not exist and files as well as folders, so the folder itself is
  // tested separately: 403 for a refused name, 404 for one that is not a folder.
  if (!fs::is_directory(*folder, ec)) {
    send_report(ex, 404, "Перенос рабочего каталога", "error", "В рабочей папке сервера нет папки «" + dir + "».", {});
    return std::nullopt;
  }
  return folder;
}

void migrate(Exchange& ex) {
  // Made even when the source turns out to be a folder named by the user. Only the scratch folder
  // is removed at the end; the named one stays as it was found by this handler.
  Scratch scratch(ex.app.work_dir, "migrate");
  auto source = migration_source(ex, scratch);
  if (!source) return;
  auto db = ex.app.pool.lease();
  try {
    db->set_origin("экран «Сервис»");
    MigrateReport report = migrate_workdir(*db, *source, ex.app.work_dir);
    std::vector<std::string> lines;
    for (const auto& f : report.imported.files) lines.push_back(describe(f));
    for (const auto& line : report.not_taken) lines.push_back("не перенесено: " + line);
    for (const auto& line : report.to_check) lines.push_back("проверить: " + line);
    // The migration can succeed and still leave work to the user: rows not taken and values to
    // check are listed after the imported files, each with a prefix telling which it is.
    send_report(ex, 200, "Перенос рабочего каталога", "ok", "Рабочий каталог перенесён в базу данных.", lines);
  } catch (const Refusal& refusal) {
    std::vector<std::string> lines;
    for (const auto& e : refusal.errors) lines.push_back(e.column.empty() ? e.message : e.column + ": " + e.message);
    send_report(ex, 422, "Перенос рабочего каталога", "error", std::string("Ничего не перенесено: ") + refusal.what(), lines);
  }
}

// The work files for the utilities, in the work folder's "workfiles" folder,
// with the stored results' flows and pressures when they are current.
void workfiles(Exchange& ex) {
  // A fixed folder, unlike the one of a run, so the links below stay the same from one writing to
  // the next. remove_stale_scratch leaves it alone, as its name does not fit the pattern of
  // scratch folders.
  fs::path dir = ex.app.work_dir / "workfiles";
  fs::create_directories(dir);
  auto db = ex.app.pool.lease();
  try {
    WorkfilesSummary summary = calc::write_workfiles_with_results(*db, dir);
    std::string body = message_box("ok", "Рабочие файлы записаны в папку " + dir.string() + ".", "message");
    body += "<ul class=\"report\" id=\"report\">";
    // These names appear in the links served by work_file, so they must match the files written
    // into the folder; the counts come from the summary.
    const std::pair<std::string_view, std::string> files[] = {
        {"TALVO.WK1", "узлов " + std::to_string(summary.nodes)},
        {"TALVO.WK2", "участков " + std::to_string(summary.sections)},
        {"trub.wrk", "труб " + std::to_string(summary.pipes)}};
    for (const auto& [name, count] : files) {
      body += "<li><a href=\"/service/file/workfiles/" + std::string(name) + "\">" + std::string(name) + "</a>: " + esc(count) + "</li>";
    }
    for (const auto& note : summary.notes) body += "<li>" + esc(note) + "</li>";
    body += "</ul><p>" + std::string(summary.with_results ? "Расходы и давления — из последнего расчёта." : "Результатов расчёта для этих данных нет: расходы и давления нулевые.") +
            "</p><p><a href=\"/service\">Сервис</a></p>";
    send_page(ex, 200, "Рабочие файлы", body);
  } catch (const Refusal& refusal) {
    std::vector<std::string> lines;
    for (const auto& e : refusal.errors) lines.push_back(e.column.empty() ? e.message : e.column + ": " + e.message);
    send_report(ex, 422, "Рабочие файлы", "error", std::string("Рабочие файлы не записаны: ") + refusal.what(), lines);
  }
}

// The whole complex in a folder of its own inside the work folder, kept for
// the user: work files, calculation, razbor.txt, ressplit, schemgeo,
// schemview and the check of ressplit's files. A failing step stops it.
void run_complex(Exchange& ex) {
  // The time has a resolution of one second; six random digits keep apart two runs begun in the
  // same second, as in "run-20261231-181500-a1b2c3". The prefix "run" is not one that
  // remove_stale_scratch knows, so the folder survives a restart.
  std::string name = "run-" + utc_timestamp() + "-" + random_token().substr(0, 6);
  fs::path dir = ex.app.work_dir / name;
  fs::create_directories(dir);
  auto db = ex.app.pool.lease();
  // The callback does nothing: the page is written once, after the chain has ended, from the steps
  // kept in the outcome.
  calc::ChainOutcome out = calc::run_chain(*db, dir, calc::programs_folder(), [](const calc::Step&) {});
  // On failure the last step recorded is the one named. The list may be empty, and back() on it
  // would be undefined, hence the question mark.
  std::string body = message_box(out.ok ? "ok" : "error",
                                 out.ok ? "Весь комплекс выполнен; файлы — в папке " + name + " рабочей папки."
                                        : "Цепочка остановлена на шаге «" + (out.steps.empty() ? std::string("?") : out.steps.back().name) + "».",
                                 "message");
  body += "<table class=\"summary\" id=\"steps\"><thead><tr><th>Шаг</th><th>Итог</th><th>Код</th><th>Сообщение</th></tr></thead><tbody>";
  for (const calc::Step& step : out.steps) {
    body += "<tr class=\"" + std::string(step.ok ? "ok" : "failed") + "\"><td>" + esc(step.name) + "</td><td>" + (step.ok ? "готово" : "ошибка") +
            "</td><td>" + std::to_string(step.exit_code) + "</td><td>" + esc(step.message) + "</td></tr>";
  }
  body += "</tbody></table>";
  if (!out.calculation.errors.empty())
    body += "<h2>Ошибки расчёта</h2>" + message_list(out.calculation.errors, "error", "errors");
  if (!out.calculation.warnings.empty())
    body += "<h2>Предупреждения</h2>" + warning_list(out.calculation.warnings);
  // Files are listed after a failed run too, so that what the completed steps wrote can be
  // downloaded. Subfolders are left out, and a folder that cannot be opened gives an empty list.
  std::error_code ec;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec)) files.push_back(entry.path().filename().string());
  }
  // The order in which a directory is iterated is unspecified; sorting keeps the list steady
  // between runs.
  std::sort(files.begin(), files.end());
  body += "<h2>Файлы</h2><ul class=\"report\" id=\"files\">";
  // Folder and file are encoded separately so that the slash between them remains a separator for
  // the route of work_file.
  for (const auto& f : files) body += "<li><a href=\"/service/file/" + url_part(name) + "/" + url_part(f) + "\">" + esc(f) + "</a></li>";
  body += "</ul><p><a href=\"/calc\">Расчёт</a> · <a href=\"/map\">Карта</a> · <a href=\"/service\">Сервис</a></p>";
  send_page(ex, out.ok ? 200 : 422, "Весь комплекс", body);
}

// For actions without an upload: with no enctype given the browser sends ordinary form fields, and
// the token arrives as a parameter.
std::string action_form(const Exchange& ex, std::string_view action, std::string_view id, std::string_view button) {
  return "<form method=\"post\" action=\"" + std::string(action) + "\" id=\"" + std::string(id) + "\">" + csrf_field(ex) +
         "<button type=\"submit\" name=\"" + std::string(id) + "\" value=\"1\">" + std::string(button) + "</button></form>";
}

// Builds the whole screen from tables() and workdir_files, the same lists the handlers check
// against, so a new table appears in the export links and the import hint by itself. The input
// names "files" and "dir" and the form addresses are the handlers' side of the contract and must
// change together with them.
void show(Exchange& ex) {
  std::string body;
  std::string exports = "<ul>";
  for (const Table& t : tables()) {
    exports += "<li><a href=\"/service/export/" + std::string(t.file) + "\">" + esc(t.file) + "</a> — " + esc(t.title) + "</li>";
  }
  exports += "</ul>";
  std::string csv_inputs = "<label for=\"csv-files\">Файлы CSV (" ;
  for (const Table& t : tables()) csv_inputs += std::string(t.file) + " ";
  csv_inputs += ")</label><input type=\"file\" id=\"csv-files\" name=\"files\" accept=\".csv,text/csv\" multiple>";
  body += section("import", "Загрузка CSV", "<p>Таблицы из файлов с этими именами заменяются целиком; ошибка в одной строке — и не меняется ничего.</p>" +
                  upload_form(ex, "/service/import", "import", csv_inputs, "Загрузить"));
  body += section("export", "Выгрузка CSV", exports);
  std::string wd_inputs;
  // Each input bears the exact file name that migration_source later looks up among the uploaded
  // parts.
  for (std::string_view name : workdir_files) {
    wd_inputs += "<label>" + std::string(name) + " <input type=\"file\" name=\"" + std::string(name) + "\"></label> ";
  }
  wd_inputs += "<p><label for=\"migrate-dir\">или папка внутри рабочей папки сервера</label> <input type=\"text\" id=\"migrate-dir\" name=\"dir\"></p>";
  body += section("migrate", "Перенос рабочего каталога",
                  "<p>Узлы и участки из TALVO.WK1 и TALVO.WK2, трубы из trub.wrk, потребители и источники из razbor.txt — в пустую базу данных.</p>" +
                      upload_form(ex, "/service/migrate", "migrate", wd_inputs, "Перенести"));
  body += section("workfiles", "Рабочие файлы", action_form(ex, "/service/workfiles", "workfiles", "Записать TALVO.WK1, TALVO.WK2, trub.wrk"));
  body += section("run", "Весь комплекс",
                  "<p>Рабочие файлы, расчёт, razbor.txt и TALVO.WK2, затем ressplit, schemgeo и schemview — в новой папке рабочей папки.</p>" +
                      action_form(ex, "/service/run", "run", "Выполнить весь комплекс"));
  body += section("backup", "Резервная копия", "<p><a id=\"backup-link\" href=\"/service/backup\">Скачать копию базы данных</a></p>");
  body += "<p class=\"hint\">Рабочая папка сервера: " + esc(ex.app.work_dir.string()) + "</p>";
  send_page(ex, 200, "Сервис", body);
}

}  // namespace

// The choice of get or post decides the protection: server.cpp demands the session's form token
// for post routes only. Actions that import, migrate or write lasting files are therefore posts,
// while downloads can be plain links.
void add_service_routes(Routes& routes) {
  routes.get("/service", show);
  routes.get("/service/backup", backup);
  routes.get("/service/file/(.+)", work_file);
  routes.post("/service/import", import_csv);
  routes.post("/service/migrate", migrate);
  routes.post("/service/workfiles", workfiles);
  routes.post("/service/run", run_complex);
  // The pattern admits only ASCII letters before ".csv"; a table file with a digit or an
  // underscore in its name would need it widened, or its export link would find no route.
  routes.get(R"(/service/export/([A-Za-z]+\.csv))", export_csv);
}

}  // namespace netdesk::web
