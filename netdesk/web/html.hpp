// The pages' common frame and the small pieces every screen writes: escaped
// text, the form token field, a message box.
#pragma once

#include <string>
#include <string_view>

namespace netdesk::web {

struct Exchange;

std::string esc(std::string_view text);           // for text and attribute values
std::string url_part(std::string_view text);      // for a query value or a path part

// The whole page: head, the menu bar, the title, the body. send_page puts
// the screen's help (help.hpp, by the request's path) under the title.
std::string page(std::string_view title, std::string_view body, std::string_view extra_head = {});
void send_page(Exchange& ex, int status, std::string_view title, std::string_view body, std::string_view extra_head = {});
// A page with one message and a way back to the menu.
void send_message_page(Exchange& ex, int status, std::string_view title, std::string_view message);

std::string csrf_field(const Exchange& ex);
// The head of a screen where Ctrl+Z / Ctrl+Y undo and redo the newest step
// (assets/record-keys.js, the page's token in a meta element for it).
std::string history_keys_head(const Exchange& ex);
// kind: "ok", "error", "warning", "info"
std::string message_box(std::string_view kind, std::string_view text, std::string_view id = {});

}  // namespace netdesk::web
