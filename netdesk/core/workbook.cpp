#include "netdesk/core/workbook.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "netdesk/core/database.hpp"
#include "netdesk/core/files.hpp"

namespace netdesk::workbook {
namespace {

// A column is never narrower than this nor, for a long name, wider: the rest
// of a long text is seen in the cell.
constexpr std::size_t kNarrowest = 6, kWidest = 60;

std::size_t characters(std::string_view utf8) {
  return static_cast<std::size_t>(std::ranges::count_if(utf8, [](char c) { return (c & 0xC0) != 0x80; }));
}

// About the characters a number takes as the column shows it, without
// printing it (a workbook of 10⁵ sections has two million numbers).
std::size_t shown_width(double value, const Shown& shown) {
  std::size_t width = value < 0 ? 2 : 1;
  for (double whole = std::fabs(value); whole >= 10 && width < 20; whole /= 10) ++width;
  if (shown.kind == Shown::Fixed && shown.decimals > 0) return width + 1 + static_cast<std::size_t>(shown.decimals);
  if (shown.kind == Shown::General && value != std::trunc(value)) return std::max<std::size_t>(width + 7, 10);
  return width;
}

class Writer {
 public:
  Writer(const std::filesystem::path& made, const std::filesystem::path& shown) : shown_(shown) {
    // libxlsxwriter keeps its scratch files beside the new workbook, in the
    // folder made for this write alone.
    tmpdir_ = made.parent_path().string();
    lxw_workbook_options options{};
    options.tmpdir = tmpdir_.data();
    options.constant_memory = LXW_TRUE;
    book_.reset(workbook_new_opt(made.c_str(), &options));
    if (!book_) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    header_ = workbook_add_format(book_.get());
    format_set_bold(header_);
    format_set_text_wrap(header_);
    format_set_align(header_, LXW_ALIGN_VERTICAL_TOP);
  }

  void add(const Sheet& sheet) {
    // A sheet holds 1,048,576 rows, the header one of them; a city can pass
    // that, and is told so before anything is written.
    if (sheet.rows.size() >= LXW_ROW_MAX)
      throw Refusal("Книга " + shown_.string() + " не записана: на листе «" + sheet.name + "» " +
                    std::to_string(sheet.rows.size()) + " записей, а лист Excel вмещает " +
                    std::to_string(LXW_ROW_MAX - 1) + "; выгрузите данные в CSV (netdesk export)");
    lxw_worksheet* ws = workbook_add_worksheet(book_.get(), sheet.name.c_str());
    if (!ws) throw Refusal("Лист «" + sheet.name + "» книги " + shown_.string() + " не создан: недопустимое имя листа");
    std::vector<lxw_format*> formats;
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
      const SheetColumn& column = sheet.columns[c];
      formats.push_back(format_of(column.shown));
      widths.push_back(characters(column.header));
      check(worksheet_write_string(ws, 0, col(c), column.header.c_str(), header_));
    }
    lxw_row_t r = 1;
    for (const std::vector<Cell>& row : sheet.rows) {
      for (std::size_t c = 0; c < row.size() && c < sheet.columns.size(); ++c) {
        std::size_t width = 0;
        if (const double* number = std::get_if<double>(&row[c])) {
          check(worksheet_write_number(ws, r, col(c), *number, formats[c]));
          width = shown_width(*number, sheet.columns[c].shown);
        } else if (const std::string* text = std::get_if<std::string>(&row[c]); text && !text->empty()) {
          check(worksheet_write_string(ws, r, col(c), text->c_str(), formats[c]));
          width = characters(*text);
        }
        widths[c] = std::max(widths[c], width);
      }
      ++r;
    }
    for (std::size_t c = 0; c < widths.size(); ++c)
      check(worksheet_set_column(ws, col(c), col(c), static_cast<double>(std::clamp(widths[c] + 2, kNarrowest, kWidest)), nullptr));
    worksheet_freeze_panes(ws, 1, 0);
    if (!sheet.columns.empty()) check(worksheet_autofilter(ws, 0, 0, r - 1, col(sheet.columns.size() - 1)));
  }

  void close() {
    lxw_error error = workbook_close(book_.release());
    if (error != LXW_NO_ERROR) fail(error);
  }

 private:
  static lxw_col_t col(std::size_t c) { return static_cast<lxw_col_t>(c); }

  lxw_format* format_of(const Shown& shown) {
    // A whole number needs no format of its own: Excel's General shows it
    // as it is, and every formatted cell costs libxlsxwriter a look-up.
    if (shown.kind != Shown::Fixed) return nullptr;
    std::string pattern = shown.decimals <= 0 ? "0" : "0." + std::string(static_cast<std::size_t>(shown.decimals), '0');
    lxw_format* format = workbook_add_format(book_.get());
    format_set_num_format(format, pattern.c_str());
    return format;
  }

  void check(lxw_error error) const {
    if (error != LXW_NO_ERROR) fail(error);
  }

  // libxlsxwriter's own words are English: the user reads what failed, in
  // Russian, with the file named.
  [[noreturn]] void fail(lxw_error error) const {
    const int system = errno;
    std::string why;
    switch (error) {
      case LXW_ERROR_MEMORY_MALLOC_FAILED: why = "не хватило памяти"; break;
      case LXW_ERROR_CREATING_XLSX_FILE:
      case LXW_ERROR_CREATING_TMPFILE:
      case LXW_ERROR_ZIP_FILE_OPERATION:
      case LXW_ERROR_ZIP_CLOSE: why = files::error_text(system); break;
      case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: why = "текст ячейки длиннее 32767 знаков"; break;
      default: why = "ошибка библиотеки libxlsxwriter " + std::to_string(static_cast<int>(error)); break;
    }
    throw Refusal("Не удалось записать книгу " + shown_.string() + ": " + why);
  }

  struct Close {
    void operator()(lxw_workbook* book) const { workbook_close(book); }
  };
  std::filesystem::path shown_;
  std::string tmpdir_;
  std::unique_ptr<lxw_workbook, Close> book_;
  lxw_format* header_ = nullptr;
};

}  // namespace

void write(const std::filesystem::path& file, const std::vector<Sheet>& sheets) {
  files::replace_by(file, [&](const std::filesystem::path& made) {
    Writer writer(made, file);
    for (const Sheet& sheet : sheets) writer.add(sheet);
    writer.close();
  });
}

}  // namespace netdesk::workbook
