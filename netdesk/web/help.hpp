// The screens' help: one text (docs/screen-help.md, built into the program),
// a section per screen named by the screen's address, shown on that screen
// and written into the manual page's "SCREEN HELP" section. A record
// screen's help adds its fields with their units and limits from the
// tables' description, the one the core checks records against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace netdesk::web {

// One block of a section: a paragraph or a list item, its inline marks
// (**bold**, `code`) still in it.
struct HelpBlock {
  bool item = false;
  std::string text;
};

struct HelpSection {
  std::string address;  // "/map", "/table/pipes", "/table/*"
  std::string title;    // "Карта"
  std::vector<HelpBlock> blocks;
};

// The sections of a help text, in its order. A malformed heading is refused
// (std::invalid_argument naming its line), so that a slip in the text stops
// the build's check, not a screen.
std::vector<HelpSection> parse_help(std::string_view text);
// The built-in text's sections.
const std::vector<HelpSection>& help_sections();
// The help panel for the screen at `address` (its path): empty when the text
// has no section for it.
std::string help_panel(std::string_view address);
// The manual page's section, in roff, from the built-in text.
std::string help_roff();

}  // namespace netdesk::web
