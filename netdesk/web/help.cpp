/*
 * Turns one marked-up text into two outputs: the HTML panel a screen shows and the roff section of
 * the manual page. parse_help cuts the text into sections of paragraphs and list items with their
 * inline marks left in, and help_sections keeps the result for the built-in asset. help_panel
 * looks one section up by address while help_roff walks them all; both render through `marked`,
 * which is handed the target's escaper and brackets. An address under /table/ also brings in the
 * table's fields.
 */
#include "netdesk/web/help.hpp"

#include <functional>
#include <stdexcept>

#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"
#include "netdesk/web/assets.hpp"
#include "netdesk/web/html.hpp"

namespace netdesk::web {
namespace {

constexpr std::string_view kTextAsset = "/assets/screen-help.md";
constexpr std::string_view kTablePrefix = "/table/";
constexpr std::string_view kEveryTable = "/table/*";

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.back() == '\r' || s.back() == ' '))
    s = s.front() == ' ' ? s.substr(1) : s.substr(0, s.size() - 1);
  return s;
}

// "## Title {#/address}"
HelpSection heading(std::string_view line, int number) {
  // The caller has matched the leading "## ", so the line is not empty and the title starts at 3.
  // For "## Map {#/map}" `open` is 7: the title is "Map " before trimming, the address the 14 - 7
  // - 3 = 4 characters "/map". A space after the closing brace is refused, as the brace must come
  // last.
  const auto open = line.rfind("{#");
  if (open == std::string_view::npos || line.back() != '}')
    throw std::invalid_argument("строка " + std::to_string(number) + " справки: заголовок раздела без адреса экрана "
                                "{#/адрес}: «" + std::string(line) + "»");
  HelpSection section;
  section.title = std::string(trimmed(line.substr(3, open - 3)));
  section.address = std::string(line.substr(open + 2, line.size() - open - 3));
  if (section.title.empty() || section.address.empty() || section.address.front() != '/')
    throw std::invalid_argument("строка " + std::to_string(number) + " справки: пустое название или адрес не с «/»");
  return section;
}

// The text with its marks turned into the target's: plain runs through
// `plain`, **bold** and `code` between the given brackets.
std::string marked(std::string_view text, const std::function<std::string(std::string_view)>& plain,
                   std::string_view bold_on, std::string_view bold_off, std::string_view code_on, std::string_view code_off) {
  std::string out;
  bool bold = false, code = false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Asterisks inside code stay as they are, while a backtick counts inside bold too. At the last
    // character compare sees one character and cannot match a pair.
    const bool star = !code && text.compare(i, 2, "**") == 0, tick = text[i] == '`';
    if (!star && !tick) continue;
    // The run before a mark is escaped on its own, so the brackets added next do not go through
    // `plain`.
    out += plain(text.substr(run, i - run));
    if (star) out += (bold = !bold) ? bold_on : bold_off;
    else out += (code = !code) ? code_on : code_off;
    i += star ? 1 : 0;
    run = i + 1;
  }
  out += plain(text.substr(run));
  if (bold) out += bold_off;
  if (code) out += code_off;
  return out;
}

std::string html_of(std::string_view text) { return marked(text, esc, "<b>", "</b>", "<code>", "</code>"); }

std::string roff_plain(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  return out;
}

// A text line of roff: one that begins with a dot or an apostrophe would be
// read as a request.
std::string roff_line(std::string_view text) {
  std::string line = marked(text, roff_plain, "\\fB", "\\fR", "\\fB", "\\fR");
  // The inserted escape has no width: it moves the dot off the line's start without showing. The
  // test comes after the marks are turned, so a line that opens in bold starts with a font escape
  // and needs none.
  if (!line.empty() && (line.front() == '.' || line.front() == '\'')) line.insert(0, "\\&");
  return line + "\n";
}

const HelpSection* section_at(std::string_view address) {
  for (const HelpSection& s : help_sections())
    if (s.address == address) return &s;
  return nullptr;
}

const Table* table_at(std::string_view address) {
  if (address.substr(0, kTablePrefix.size()) != kTablePrefix) return nullptr;
  return find_table(address.substr(kTablePrefix.size()));
}

std::string field_name(const Column& c) { return std::string(c.label) + (c.unit.empty() ? "" : ", " + std::string(c.unit)); }

std::string blocks_html(const std::vector<HelpBlock>& blocks) {
  std::string html;
  bool list = false;
  for (const HelpBlock& b : blocks) {
    // The list's bracket is written where the kind of block changes: for paragraph, item, item,
    // paragraph it opens before the second block and closes before the fourth. A list that ends
    // the section is closed after the loop.
    if (b.item != list) html += (list = b.item) ? "<ul>" : "</ul>";
    html += b.item ? "<li>" + html_of(b.text) + "</li>" : "<p>" + html_of(b.text) + "</p>";
  }
  return html + (list ? "</ul>" : "");
}

std::string fields_html(const Table& table) {
  std::string html = "<h3>Поля</h3><dl class=\"help-fields\">";
  for (const Column& c : table.columns)
    html += "<dt>" + esc(field_name(c)) + "</dt><dd data-column=\"" + std::string(c.name) + "\">" + esc(limits_text(c)) + "</dd>";
  return html + "</dl>";
}

std::string blocks_roff(const std::vector<HelpBlock>& blocks) {
  std::string roff;
  for (const HelpBlock& b : blocks) roff += (b.item ? ".IP \\(bu 2\n" : ".PP\n") + roff_line(b.text);
  return roff;
}

std::string fields_roff(const Table& table) {
  std::string roff = ".PP\nПоля:\n";
  // .TP takes the next line as the term and what follows as its text, so the name must come first
  // and on a line of its own. Its bold comes from the marks roff_line turns.
  for (const Column& c : table.columns) roff += ".TP\n" + roff_line("**" + field_name(c) + "**") + roff_line(limits_text(c));
  return roff;
}

}  // namespace

std::vector<HelpSection> parse_help(std::string_view text) {
  std::vector<HelpSection> sections;
  bool open_block = false;  // the next line continues the last block
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = trimmed(raw);
    // Block marks are looked for in the raw line, so an indented "- " or "## " is plain text. The
    // lines "- a", "  b", an empty one and "c" give the item "a b" and the paragraph "c".
    if (raw.substr(0, 3) == "## ") {
      sections.push_back(heading(raw, number));
      open_block = false;
    } else if (sections.empty()) {
      continue;  // the file's own title and its note to editors
    } else if (line.empty()) {
      open_block = false;
    } else if (raw.substr(0, 2) == "- ") {
      sections.back().blocks.push_back({true, std::string(trimmed(raw.substr(2)))});
      open_block = true;
    } else if (open_block) {
      sections.back().blocks.back().text += " " + std::string(line);
    } else {
      sections.back().blocks.push_back({false, std::string(line)});
      open_block = true;
    }
  }
  return sections;
}

const std::vector<HelpSection>& help_sections() {
  // Parsed at the first call, while other threads that need it wait; if parse_help throws, the
  // next call tries again. No asset means no sections, hence no panels.
  static const std::vector<HelpSection> sections = [] {
    const Asset* text = find_asset(kTextAsset);
    return text ? parse_help(text->bytes) : std::vector<HelpSection>{};
  }();
  return sections;
}

std::string help_panel(std::string_view address) {
  const HelpSection* section = section_at(address);
  if (!section) return {};
  std::string html = "<details class=\"help\" id=\"help\"><summary id=\"help-button\">Справка</summary>"
                     "<div class=\"help-text\" id=\"help-text\">" + blocks_html(section->blocks);
  // A table's panel is its own section, then the shared one for tables, then the fields. The
  // shared text does not stand in for a missing section: that case has returned empty above.
  if (const Table* table = table_at(address)) {
    if (const HelpSection* every = section_at(kEveryTable)) html += blocks_html(every->blocks);
    html += fields_html(*table);
  }
  return html + "</div></details>\n";
}

std::string help_roff() {
  // This heading line must stay equal to kHeading in help_man.cpp, which finds the section in the
  // page by it.
  std::string roff = ".SH \"SCREEN HELP\"\n"
                     ".\\\" Made from docs/screen-help.md by tools/man-help; edit that file, not this section.\n"
                     "The screens of\n.B netdesk serve\nshow this help (in Russian) under their\n.B Справка\n"
                     "button, each screen its own section; the fields' limits are the ones a record is checked against.\n";
  for (const HelpSection& s : help_sections()) {
    std::string title = s.title + " (" + s.address + ")";
    roff += ".SS \"" + roff_plain(title) + "\"\n" + blocks_roff(s.blocks);
    if (const Table* table = table_at(s.address)) roff += fields_roff(*table);
  }
  return roff;
}

}  // namespace netdesk::web
