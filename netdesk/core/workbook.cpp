// The sheets as SpreadsheetML, written here: the cells as inline strings and
// numbers, one style per number format, the header row frozen, an
// autofilter, the widths. Each sheet is a part of the package
// (core/package.hpp), made and deflated on a thread of its own.
#include "netdesk/core/workbook.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"
#include "netdesk/core/package.hpp"

namespace netdesk::workbook {
namespace {

// A sheet holds 1,048,576 rows, the header one of them.
constexpr std::size_t kRowsMax = 1048576;
// The limit is compared with what characters() counts, not with bytes, so a Cyrillic text of two
// bytes a letter may take twice this many bytes. The message in write_text() spells the number out
// by hand and has to be changed together with it.
constexpr std::size_t kTextMax = 32767;  // characters in a cell
// A column is never narrower than this nor, for a long name, wider: the rest
// of a long text is seen in the cell.
constexpr std::size_t kNarrowest = 6, kWidest = 60;

constexpr std::string_view kXml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Counts the bytes that do not continue a UTF-8 sequence (continuation bytes are 10xxxxxx), so
// each character counts once, by its first byte. Nothing is validated: in a malformed text the
// result is just the number of such bytes.
std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::ranges::count_if(utf8, [](char c) { return (c & 0xC0) != 0x80; }));
}

// About the characters a number takes as the column shows it, without
// printing it (a workbook of 10⁵ sections has two million numbers).
std::size_t shown_width(double value, const Shown& shown) {
  // Starts with one digit, plus one for a minus sign, and adds one for each division by ten. With
  // two decimals -1234.5 starts at 2, grows to 5 in three divisions and gets 1 + 2 for the
  // fraction: 8, the length of "-1234.50". The cap of 20 ends the loop for huge values.
  std::size_t width = value < 0 ? 2 : 1;
  for (double whole = std::fabs(value); whole >= 10 && width < 20; whole /= 10) ++width;
  if (shown.kind == Shown::Fixed && shown.decimals > 0) return width + 1 + static_cast<std::size_t>(shown.decimals);
  // The length of a shortest-form fraction is not known without printing it, so seven places are
  // allowed for the point and the digits, and ten in total at least: 0.5 gives 10, 1234.5 gives
  // 11.
  if (shown.kind == Shown::General && value != std::trunc(value)) return std::max<std::size_t>(width + 7, 10);
  return width;
}

// The range bounds both the pattern's length and the digits append_value() prints: a sign, 309
// digits, a point and 20 decimals make 331 characters, which fit its buffer of 400.
int decimals_of(const Shown& shown) { return std::clamp(shown.decimals, 0, 20); }

// Three decimals give "0.000", none give "0". The pattern is also the key by which Styles tells
// formats apart, so columns with equal clamped decimals share one style.
std::string pattern_of(const Shown& shown) {
  const int d = decimals_of(shown);
  return d == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(d), '0');
}

// "A", …, "Z", "AA", …: a column's letters.
std::string letters(std::size_t column) {
  // Letters have no zero digit, which is why one is subtracted before each remainder and division.
  // Column 27, counted from zero, starts as n = 28: 27 % 26 gives "B", n becomes 1 and gives "A",
  // so the name is "AB".
  std::string name;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// Appends in place, with no temporary string, since it runs for each row and again for each cell
// written. The 20 digits of the largest 64-bit number fit the buffer.
void append_number(std::string& out, std::size_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// The number as its CSV column writes it: a fixed column's value rounded to
// its decimals (12.345, never 12.345000000000001: what the CSV file says,
// and XML that deflates far better), every other one the shortest text that
// reads back as the same double. No exponent for a whole number, as people
// write them.
void append_value(std::string& out, double value, const Shown& shown) {
  char text[400];  // a fixed double: 309 digits and the decimals
  char* end = nullptr;
  if (shown.kind == Shown::Fixed) {
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals_of(shown)).ptr;
    // Zeros may be cut only after a point: with no decimals "100" has none and must not shrink to
    // "1". Otherwise "12.500" becomes "12.5", and "3.000" becomes "3." and then "3"; the loop
    // stops at the point at the latest.
    if (std::find(text, end, '.') != end) {
      while (end[-1] == '0') --end;
      if (end[-1] == '.') --end;
    }
    // A small negative value can round to nothing: -0.001 with two decimals prints as "-0.00", is
    // cut to "-0" above and is written here as a plain "0".
    if (end - text == 2 && text[0] == '-' && text[1] == '0') {
      text[0] = '0';
      end = text + 1;
    }
  } else {
    end = std::to_chars(text, text + sizeof text, value).ptr;
    // The shortest form of 1000000 is "1e+06", so a whole number below 1e16 is printed again in
    // full. Fractions such as 1e-07 and whole numbers from 1e16 up keep their exponent.
    if (std::find(text, end, 'e') != end && value == std::trunc(value) && std::fabs(value) < 1e16)
      end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
  }
  out.append(text, end);
}

// Text as XML content (or an attribute's value). A control character XML
// cannot hold is written as SpreadsheetML's _xHHHH_.
void append_escaped(std::string& out, std::string_view text) {
  // Text is copied in runs: `from` is the first byte not yet copied, and a run is flushed only
  // when a character needs replacing. For "a<b" the "a" is flushed at i = 1, the replacement
  // follows, `from` becomes 2, and the final append adds "b". Only ASCII bytes are replaced, so
  // multi-byte characters pass through whole.
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const char* with = nullptr;
    char control[8];
    switch (c) {
      case '&': with = "&amp;"; break;
      case '<': with = "&lt;"; break;
      case '>': with = "&gt;"; break;
      case '"': with = "&quot;"; break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          // The result, such as _x0007_, is seven characters and the closing zero, exactly the
          // buffer's eight. Tab, line feed and carriage return are excluded above because XML
          // allows them as they are.
          std::snprintf(control, sizeof control, "_x%04X_", c);
          with = control;
        }
    }
    if (!with) continue;
    out.append(text.substr(from, i - from));
    out.append(with);
    from = i + 1;
  }
  out.append(text.substr(from));
}

std::string escaped(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The styles: 0 Excel's normal, 1 the header (bold, wrapped, at the top),
// then one per number format of the fixed columns, in the order first met.
class Styles {
 public:
  // A format's number is taken before its pattern is pushed, so the pattern at position i has
  // style 2 + i, the place xml() gives it. Columns with 2, 3 and 2 decimals get styles 2, 3 and 2
  // again. A format not met here makes of() throw from at(), so the object must be built from the
  // same sheets that are written.
  explicit Styles(const std::vector<Sheet>& sheets) {
    for (const Sheet& sheet : sheets)
      for (const SheetColumn& column : sheet.columns)
        if (column.shown.kind == Shown::Fixed && !index_.contains(pattern_of(column.shown))) {
          index_.emplace(pattern_of(column.shown), 2 + patterns_.size());
          patterns_.push_back(pattern_of(column.shown));
        }
  }
  // The style of a column's cells; 0 (none written) for a column not fixed:
  // Excel's General shows a whole number as it is.
  std::size_t of(const Shown& shown) const { return shown.kind == Shown::Fixed ? index_.at(pattern_of(shown)) : 0; }
  std::string xml() const;

 private:
  std::vector<std::string> patterns_;
  // From a pattern to its position in the cellXfs list; patterns_ holds the same patterns in order
  // of that position. The two are filled together in the constructor and do not change afterwards.
  std::map<std::string, std::size_t> index_;
};

// The order of the cellXfs entries is a contract: cells refer to them by position alone. The two
// fixed entries come first, then one per pattern in the order of patterns_, so an entry added
// between them would shift the style of every fixed column unless the constructor's 2 changed as
// well.
std::string Styles::xml() const {
  std::string x(kXml);
  x += "<styleSheet xmlns=\"" + std::string(kMain) + "\">";
  if (!patterns_.empty()) {
    // Format ids below 164 are reserved for the built-in formats, so the workbook's own start
    // there. The cellXfs loop below derives the same 164 + i, and the two must agree. With no
    // fixed column the element is left out.
    x += "<numFmts count=\"" + std::to_string(patterns_.size()) + "\">";
    for (std::size_t i = 0; i < patterns_.size(); ++i)
      x += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" + patterns_[i] + "\"/>";
    x += "</numFmts>";
  }
  // The string begins after the font's opening tag and ends with the closing one, so that the bold
  // mark can be put in front for the header's font and both fonts otherwise stay equal.
  const std::string font = "<sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>";
  x += "<fonts count=\"2\"><font>" + font + "<font><b/>" + font + "</fonts>";
  // Excel takes the first two fills as reserved, none and gray125, whatever a file says of them,
  // so both are listed although the cells use only the first.
  x += "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
       "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  x += "<cellXfs count=\"" + std::to_string(2 + patterns_.size()) + "\">";
  x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
       "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\">"
       "<alignment vertical=\"top\" wrapText=\"1\"/></xf>";
  for (std::size_t i = 0; i < patterns_.size(); ++i)
    x += "<xf numFmtId=\"" + std::to_string(164 + i) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
  x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/>"
       "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
  return x;
}

// The last cell of a sheet: its last column, the header row and every row.
std::string last_cell(const Sheet& sheet) {
  // The maximum keeps a sheet without columns from wrapping the unsigned subtraction; such a sheet
  // counts as having column A. The 1 is the header: 13 columns and 100000 rows give "M100001".
  return letters(std::max<std::size_t>(sheet.columns.size(), 1) - 1) + std::to_string(sheet.rows.size() + 1);
}

// Writes one sheet's XML from start to end. What repeats in each row, the column letters and the
// style attribute, is prepared once in the constructor, and write() changes no member of the
// object.
class SheetWriter {
 public:
  SheetWriter(const Sheet& sheet, const Styles& styles, bool first, const std::filesystem::path& shown)
      : sheet_(sheet), first_(first), shown_(shown) {
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
      // The attribute's closing quote is left out on purpose: open_cell() appends the row's number
      // and then the quote.
      references_.push_back(" r=\"" + letters(c));
      const std::size_t style = styles.of(sheet.columns[c].shown);
      styles_.push_back(style ? " s=\"" + std::to_string(style) + "\"" : "");
    }
  }

  // The elements must follow the order the SpreadsheetML schema sets (dimension, views, widths,
  // rows, autofilter, margins); Excel reports a file with them out of order as damaged. It is also
  // why write_widths() goes through all the rows before the first is written.
  void write(package::Stream& out) const {
    std::string& x = out.text;
    x = kXml;
    x += "<worksheet xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRelations) + "\">";
    x += "<dimension ref=\"A1" + (sheet_.columns.empty() && sheet_.rows.empty() ? "" : ":" + last_cell(sheet_)) + "\"/>";
    x += std::string("<sheetViews><sheetView") + (first_ ? " tabSelected=\"1\"" : "") +
         " workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
         "<selection pane=\"bottomLeft\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    write_widths(x);
    x += "<sheetData><row r=\"1\">";
    // Style 1 is the header's in Styles. An empty header gets no cell, as write_text() returns at
    // once for it.
    for (std::size_t c = 0; c < sheet_.columns.size(); ++c) write_text(x, c, 1, sheet_.columns[c].header, " s=\"1\"");
    x += "</row>";
    std::size_t r = 1;
    for (const std::vector<Cell>& row : sheet_.rows) {
      ++r;
      x += "<row r=\"";
      append_number(x, r);
      x += "\">";
      // A row may be shorter or longer than the column list: missing cells are not written, and
      // extra ones are skipped because references_ and styles_ have one entry per column.
      for (std::size_t c = 0; c < row.size() && c < sheet_.columns.size(); ++c) {
        if (const double* number = std::get_if<double>(&row[c])) {
          // Excel holds no NaN nor infinity: such a value is an empty cell
          if (!std::isfinite(*number)) continue;
          // open_cell() leaves the tag open, so the caller has to close it: a number does so
          // directly, while write_text() first adds the inline string type.
          open_cell(x, c, r, styles_[c]);
          x += "><v>";
          append_value(x, *number, sheet_.columns[c].shown);
          x += "</v></c>";
        } else if (const std::string* text = std::get_if<std::string>(&row[c]); text && !text->empty()) {
          write_text(x, c, r, *text, styles_[c]);
        }
      }
      x += "</row>";
      // Called between whole rows. The code here only appends to the text and never reads it back,
      // so it does not depend on how much of it is still there.
      out.spill();
    }
    x += "</sheetData>";
    if (!sheet_.columns.empty()) x += "<autoFilter ref=\"A1:" + last_cell(sheet_) + "\"/>";
    x += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
  }

 private:
  // For column 1, row 7 and style 3 this writes r="B7" s="3" inside a cell tag that is still open.
  // The style text brings its own leading space, or is empty for style 0.
  void open_cell(std::string& x, std::size_t c, std::size_t r, const std::string& style) const {
    x += "<c";
    x += references_[c];
    append_number(x, r);
    x += '"';
    x += style;
  }

  void write_text(std::string& x, std::size_t c, std::size_t r, const std::string& text, const std::string& style) const {
    // Besides saving an empty cell, this return guards front() and back() below, which need at
    // least one character.
    if (text.empty()) return;
    if (characters(text) > kTextMax)
      throw Refusal("Не удалось записать книгу " + shown_.string() + ": на листе «" + sheet_.name + "» в строке " +
                    std::to_string(r) + " текст ячейки длиннее 32767 знаков; сократите его или выгрузите данные в CSV");
    // The length was checked before the cell was begun, so a refused text leaves no half-written
    // cell. The row number in the refusal counts the header as row 1, as Excel numbers it.
    open_cell(x, c, r, style);
    // spaces at either end are kept only when said so
    x += is_space(text.front()) || is_space(text.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    append_escaped(x, text);
    x += "</t></is></c>";
  }

  // Each column as wide as its longest text or number (as shown), in
  // Excel's units: characters of the font's digit, with its padding.
  void write_widths(std::string& x) const {
    if (sheet_.columns.empty()) return;
    // The widths start from the headers and only grow. NaN and infinity count as 0 below because
    // write() leaves those cells empty.
    std::vector<std::size_t> widths;
    for (const SheetColumn& column : sheet_.columns) widths.push_back(characters(column.header));
    for (const std::vector<Cell>& row : sheet_.rows)
      for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
        std::size_t width = 0;
        if (const double* number = std::get_if<double>(&row[c])) width = std::isfinite(*number) ? shown_width(*number, sheet_.columns[c].shown) : 0;
        else if (const std::string* text = std::get_if<std::string>(&row[c])) width = characters(*text);
        widths[c] = std::max(widths[c], width);
      }
    x += "<cols>";
    for (std::size_t c = 0; c < widths.size(); ++c) {
      // A longest text of 3 characters makes 5, raised to 6; (6 * 7 + 5) / 7 * 256 is 1718.86, cut
      // to 1718, and the width is 6.7109375. A text of 100 characters is held at 60, which gives
      // 60.7109375.
      const double chars = static_cast<double>(std::clamp(widths[c] + 2, kNarrowest, kWidest));
      // 7 pixels a digit of Calibri 11 and 5 of padding, in 1/256 of a character
      const double width = std::trunc((chars * 7 + 5) / 7 * 256) / 256;
      char text[32];
      const char* end = std::to_chars(text, text + sizeof text, width).ptr;
      x += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"";
      x.append(text, static_cast<std::size_t>(end - text));
      x += "\" customWidth=\"1\"/>";
    }
    x += "</cols>";
  }

  // The sheet and the path are borrowed, not copied, so both must outlive the writer; here they
  // are the arguments of the outer write().
  const Sheet& sheet_;
  bool first_;
  const std::filesystem::path& shown_;
  std::vector<std::string> references_;  // ` r="B`, the row's number follows
  std::vector<std::string> styles_;      // ` s="3"` or nothing
};

// Excel's rule for a sheet's name: 1 to 31 characters, none of []:*?/\, no
// apostrophe at either end, no two alike (letters of either case alike).
bool sheet_name_ok(const std::string& name) {
  // The length test comes first because front() and back() must not be called on an empty name. It
  // counts characters, so 31 Cyrillic letters pass although they take 62 bytes.
  const std::size_t n = characters(name);
  return n >= 1 && n <= 31 && name.find_first_of("[]:*?/\\") == std::string::npos && name.front() != '\'' && name.back() != '\'';
}

// Used only as the key for finding equal names; the sheet keeps its own spelling. The unsigned
// char matters because tolower() is undefined for negative values.
std::string folded(std::string name) {
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

// Later steps rely on this having run: in_formula() takes a name's first character without testing
// for an empty one. The row test refuses 1048576 records since the header needs a row too; 1048575
// still fit.
void check(const std::vector<Sheet>& sheets, const std::filesystem::path& shown) {
  std::set<std::string> names;
  for (const Sheet& sheet : sheets) {
    // a city can pass Excel's rows, and is told so before anything is written
    if (sheet.rows.size() >= kRowsMax)
      throw Refusal("Книга " + shown.string() + " не записана: на листе «" + sheet.name + "» " + std::to_string(sheet.rows.size()) +
                    " записей, а лист Excel вмещает " + std::to_string(kRowsMax - 1) + "; выгрузите данные в CSV (netdesk export)");
    // insert() reports false for a name already in the set, so one condition finds both a bad name
    // and a second "Pipes" after "pipes".
    if (!sheet_name_ok(sheet.name) || !names.insert(folded(sheet.name)).second)
      throw Refusal("Лист «" + sheet.name + "» книги " + shown.string() + " не создан: недопустимое имя листа");
  }
}

// A sheet's name in a formula: quoted unless plain letters, digits and _.
std::string in_formula(const std::string& name) {
  // A name that begins with a digit is quoted even if the rest is plain. Inside the quotes an
  // apostrophe is doubled, so Bob's becomes 'Bob''s'.
  const bool plain = std::ranges::all_of(name, [](unsigned char c) { return std::isalnum(c) || c == '_'; }) &&
                     !std::isdigit(static_cast<unsigned char>(name.front()));
  if (plain) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// "$M$100001" of "M100001"
std::string absolute(const std::string& cell) {
  // The cell must contain a digit, or the second substr() would throw; last_cell() always ends
  // with a row number.
  const std::size_t digits = cell.find_first_of("0123456789");
  return "$" + cell.substr(0, digits) + "$" + cell.substr(digits);
}

// Index 0 is sheet1.xml. The content types and the package use this name, while
// workbook_relations() spells the same one relative to the xl folder; a change has to reach both
// places.
std::string sheet_part(std::size_t i) { return "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"; }

// Names here start with a slash, unlike those given to the package. The .rels parts are covered by
// the default for their extension; a new part of another kind needs an entry of its own, or it
// counts as plain XML.
std::string content_types(std::size_t count) {
  std::string x(kXml);
  x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
       "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
       "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (std::size_t i = 0; i < count; ++i)
    x += "<Override PartName=\"/" + sheet_part(i) +
         "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  return x + "</Types>";
}

// A reader starts from these relations: they are what leads it to the workbook part, and from
// there to the sheets.
std::string package_relations() {
  return std::string(kXml) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + std::string(kRelations) + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"" + std::string(kRelations) + "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
}

std::string application(const std::vector<Sheet>& sheets) {
  const std::string count = std::to_string(sheets.size());
  std::string x(kXml);
  x += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
       "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>netdesk</Application>"
       "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
       "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>" + count + "</vt:i4></vt:variant></vt:vector></HeadingPairs>"
       "<TitlesOfParts><vt:vector size=\"" + count + "\" baseType=\"lpstr\">";
  for (const Sheet& sheet : sheets) x += "<vt:lpstr>" + escaped(sheet.name) + "</vt:lpstr>";
  return x + "</vt:vector></TitlesOfParts><LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
             "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion></Properties>";
}

std::string core_properties() {
  // The time is taken as UTC because the format ends in a literal Z. It is put into both dates, so
  // two books made from the same sheets at different seconds differ in this part.
  const std::time_t seconds = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char now[32];
  std::strftime(now, sizeof now, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return std::string(kXml) +
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + std::string(now) + "</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:modified></cp:coreProperties>";
}

std::string workbook_relations(std::size_t count) {
  std::string x(kXml);
  x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Sheets take rId1 up to their count, then come the theme and the styles: with three sheets
  // these are rId4 and rId5. workbook_part() refers to sheet i as rId(i + 1), so the sheets must
  // stay first.
  auto relation = [&](std::size_t id, const char* type, const std::string& target) {
    x += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + std::string(kRelations) + "/" + type + "\" Target=\"" + target + "\"/>";
  };
  for (std::size_t i = 0; i < count; ++i) relation(i + 1, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
  relation(count + 1, "theme", "theme/theme1.xml");
  relation(count + 2, "styles", "styles.xml");
  return x + "</Relationships>";
}

std::string workbook_part(const std::vector<Sheet>& sheets) {
  std::string x(kXml);
  x += "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRelations) + "\">"
       "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/><workbookPr defaultThemeVersion=\"124226\"/>"
       "<bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
  for (std::size_t i = 0; i < sheets.size(); ++i)
    x += "<sheet name=\"" + escaped(sheets[i].name) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
  x += "</sheets>";
  // the autofilters' ranges, as Excel names them
  std::string names;
  // localSheetId counts from 0, while sheetId above counts from 1. The range is the one
  // SheetWriter gives its autofilter, and a sheet without columns has neither. The name is quoted
  // for the formula first and escaped for XML afterwards.
  for (std::size_t i = 0; i < sheets.size(); ++i)
    if (!sheets[i].columns.empty())
      names += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(i) + "\" hidden=\"1\">" +
               escaped(in_formula(sheets[i].name)) + "!$A$1:" + absolute(last_cell(sheets[i])) + "</definedName>";
  if (!names.empty()) x += "<definedNames>" + names + "</definedNames>";
  return x + "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
}

// The theme the styles' colour and fonts refer to ("theme 1", Calibri):
// Office's usual colours and fonts, with plain fills and lines.
std::string theme() {
  std::string colours;
  const std::pair<const char*, const char*> scheme[] = {{"dk2", "1F497D"},     {"lt2", "EEECE1"},     {"accent1", "4F81BD"},
                                                        {"accent2", "C0504D"}, {"accent3", "9BBB59"}, {"accent4", "8064A2"},
                                                        {"accent5", "4BACC6"}, {"accent6", "F79646"}, {"hlink", "0000FF"},
                                                        {"folHlink", "800080"}};
  for (const auto& [name, rgb] : scheme) colours += "<a:" + std::string(name) + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
  auto fonts = [](const char* kind, const char* latin) {
    return "<a:" + std::string(kind) + "><a:latin typeface=\"" + latin + "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:" + kind + ">";
  };
  // The format scheme requires at least three entries in each of its lists, hence three equal
  // fills and effects; the lines are 9525, 19050 and 28575 units wide. The background list reuses
  // the fills.
  std::string fills, lines, effects;
  for (int i = 0; i < 3; ++i) {
    fills += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    lines += "<a:ln w=\"" + std::to_string(9525 * (i + 1)) + "\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
    effects += "<a:effectStyle><a:effectLst/></a:effectStyle>";
  }
  return std::string(kXml) +
         "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\"><a:themeElements>"
         "<a:clrScheme name=\"Office\"><a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
         "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>" + colours + "</a:clrScheme>"
         "<a:fontScheme name=\"Office\">" + fonts("majorFont", "Cambria") + fonts("minorFont", "Calibri") + "</a:fontScheme>"
         "<a:fmtScheme name=\"Office\"><a:fillStyleLst>" + fills + "</a:fillStyleLst><a:lnStyleLst>" + lines +
         "</a:lnStyleLst><a:effectStyleLst>" + effects + "</a:effectStyleLst><a:bgFillStyleLst>" + fills +
         "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
}

package::Part fixed_part(std::string name, std::string text) {
  // A braced list is evaluated from left to right, so the size is read before the text is moved
  // into the lambda. The lambda copies its text out and can therefore be called more than once.
  return {std::move(name), text.size(), [text = std::move(text)](package::Stream& out) { out.text = text; }};
}

}  // namespace

void write(const std::filesystem::path& file, const std::vector<Sheet>& sheets) {
  check(sheets, file);
  // Built before the writers, since each looks up its columns' styles in its constructor; the same
  // object later gives the styles part, so the numbers agree.
  const Styles styles(sheets);
  // the parts in the order Excel writes them: the package's, then the sheets
  std::vector<package::Part> parts;
  parts.push_back(fixed_part("[Content_Types].xml", content_types(sheets.size())));
  parts.push_back(fixed_part("_rels/.rels", package_relations()));
  parts.push_back(fixed_part("xl/_rels/workbook.xml.rels", workbook_relations(sheets.size())));
  std::vector<SheetWriter> writers;
  // The lambdas below keep references to the writers inside this vector. Without the reservation,
  // a later emplace_back() could move them and leave the earlier references dangling.
  writers.reserve(sheets.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const SheetWriter& writer = writers.emplace_back(sheets[i], styles, i == 0, file);
    // The second value is the sheet's size in cells, where the fixed parts give theirs in bytes; a
    // sheet without columns counts one per row. The lambda refers to the writer in the vector, not
    // to a copy local to the loop.
    parts.push_back({sheet_part(i), sheets[i].rows.size() * std::max<std::size_t>(sheets[i].columns.size(), 1),
                     [&writer](package::Stream& out) { writer.write(out); }});
  }
  parts.push_back(fixed_part("xl/workbook.xml", workbook_part(sheets)));
  parts.push_back(fixed_part("xl/theme/theme1.xml", theme()));
  parts.push_back(fixed_part("xl/styles.xml", styles.xml()));
  parts.push_back(fixed_part("docProps/core.xml", core_properties()));
  parts.push_back(fixed_part("docProps/app.xml", application(sheets)));
  // The package is written to the path replace_by() hands over, and `file` goes along as the name
  // the user knows, as in the refusals of check() and SheetWriter. The parts refer to `writers`
  // and `sheets`, which live until this call returns.
  files::replace_by(file, [&](const std::filesystem::path& made) { package::write(made, file, parts); });
}

}  // namespace netdesk::workbook
