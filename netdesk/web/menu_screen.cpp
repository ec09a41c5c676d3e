// The main menu: input data (the seven record screens), calculation, service.
#include "netdesk/core/tables.hpp"
#include "netdesk/web/exchange.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {

// Registers "/" with a handler that builds the page afresh for each request. The page is put
// together in one string from three sections and handed to send_page with status 200.
void add_menu_routes(Routes& routes) {
  routes.get("/", [](Exchange& ex) {
    std::string body;
    body += "<section id=\"input\"><h2>Исходные данные</h2><ol class=\"screens\">";
    // The links follow the order of tables(), so a table added there appears here by itself. The
    // name goes into the address as it is; only the title passes through esc.
    for (const Table& table : tables()) {
      body += "<li><a href=\"/table/" + std::string(table.name) + "\">" + esc(table.title) + "</a></li>";
    }
    body += "</ol></section>\n";
    // These addresses are written out by hand: a route renamed in its own screen must be renamed
    // here too.
    body += "<section id=\"calculation\"><h2>Расчёт</h2><ul class=\"screens\">"
            "<li><a href=\"/calc\">Расчёт потокораспределения</a></li>"
            "<li><a href=\"/results/nodes\">Результаты по узлам</a></li>"
            "<li><a href=\"/results/sections\">Результаты по участкам</a></li>"
            "<li><a href=\"/map\">Карта результатов</a></li>"
            "<li><a href=\"/outages\">Аварийные режимы</a></li>"
            "<li><a href=\"/scenarios\">Сценарии</a></li>"
            "<li><a href=\"/sizing\">Подбор диаметров</a></li></ul></section>\n";
    body += "<section id=\"service\"><h2>Сервис</h2><ul class=\"screens\">"
            "<li><a href=\"/service\">Обмен данными, рабочие файлы, комплекс, резервная копия</a></li></ul></section>\n";
    send_page(ex, 200, "Главное меню", body);
  });
}

}  // namespace netdesk::web
