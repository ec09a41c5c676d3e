/*
 * Builds a page as one string and sends it: page sets the frame around a body, and send_page first
 * puts the help panel for the request's path before that body. Titles, messages and tokens are
 * escaped here, while bodies and extra head lines are taken as ready HTML, so a screen must escape
 * its own values before handing them over.
 */
#include "netdesk/web/html.hpp"

#include "netdesk/web/exchange.hpp"
#include "netdesk/web/help.hpp"

namespace netdesk::web {

// To be applied once: a second pass would escape the ampersands of the first. Both quotes are
// replaced, so the result fits an attribute in either kind.
std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string url_part(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, so that a byte above 127 shifts to a digit from 0 to 15 and not to a negative
    // index. Bytes are written one at a time: a space, 0x20, gives %20, and a two-byte UTF-8
    // letter gives two such groups.
    auto u = static_cast<unsigned char>(c);
    bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    }
  }
  return out;
}

std::string page(std::string_view title, std::string_view body, std::string_view extra_head) {
  std::string html;
  html += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + esc(title) + " — netdesk</title>\n";
  html += "<link rel=\"icon\" href=\"data:,\">\n";  // no request for a favicon
  html += "<link rel=\"stylesheet\" href=\"/assets/style.css\">\n";
  html += extra_head;
  html += "</head>\n<body>\n<nav class=\"menu\">"
          "<a href=\"/\">Главное меню</a>"
          "<a href=\"/#input\">Исходные данные</a>"
          "<a href=\"/calc\">Расчёт</a>"
          "<a href=\"/results/nodes\">Результаты</a>"
          "<a href=\"/map\">Карта</a>"
          "<a href=\"/history\">История</a>"
          "<a href=\"/service\">Сервис</a></nav>\n<main>\n";
  html += "<h1>" + esc(title) + "</h1>\n";
  html += body;
  html += "\n</main>\n</body>\n</html>\n";
  return html;
}

void send_page(Exchange& ex, int status, std::string_view title, std::string_view body, std::string_view extra_head) {
  ex.res.status = status;
  ex.res.set_header("Cache-Control", "no-store");
  // Each screen's help stands under its title, found by the screen's address.
  ex.res.set_content(page(title, help_panel(ex.req.path) + std::string(body), extra_head), "text/html; charset=utf-8");
}

void send_message_page(Exchange& ex, int status, std::string_view title, std::string_view message) {
  std::string body = message_box(status < 400 ? "info" : "error", message, "message");
  body += "<p><a href=\"/\">Главное меню</a></p>";
  send_page(ex, status, title, body);
}

std::string csrf_field(const Exchange& ex) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + esc(ex.csrf) + "\">";
}

std::string history_keys_head(const Exchange& ex) {
  return "<script src=\"/assets/record-keys.js\" defer></script>\n<meta name=\"csrf-token\" content=\"" + esc(ex.csrf) + "\">\n";
}

// `kind` and `id` enter the markup unescaped, so they must be plain words; `text` may hold
// anything. An error gets the alert role, which screen readers announce at once.
std::string message_box(std::string_view kind, std::string_view text, std::string_view id) {
  std::string html = "<div class=\"message " + std::string(kind) + "\"";
  if (!id.empty()) html += " id=\"" + std::string(id) + "\"";
  html += " role=\"" + std::string(kind == "error" ? "alert" : "status") + "\">" + esc(text) + "</div>\n";
  return html;
}

}  // namespace netdesk::web
