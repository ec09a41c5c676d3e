// CSV files as spreadsheets save them: the sample's consumers (fractions,
// Cyrillic names with commas, quotes and «№») written with every separator,
// encoding, decimal mark and header language a Russian user's Excel or
// LibreOffice gives, imported into a real database. Each case says the line
// the import prints for the file, or the problem it names; a file taken
// holds exactly the sample's values.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <optional>

#include "dosrt/cp866.hpp"
#include "netdesk/core/csv.hpp"
#include "netdesk/core/interchange.hpp"
#include "support.hpp"

namespace {

using netdesk::Database;
using netdesk::csv::Encoding;

// Utf8Bom is the same text as Utf8 with the three mark bytes in front. Windows1251 and Cp866 are
// converted from the finished UTF-8 text, so a case using them may only hold characters that code
// page has.
enum class Bytes { Utf8, Utf8Bom, Windows1251, Cp866 };
enum class Header { Csv, Russian, RussianNoUnits, RussianPlainUnits };

// Cases are filled by position, so the members with defaults stand last and most cases stop at the
// expected line. A case that gives first_load has to write out refused and row_separator before
// it, as in "false, 0".
struct Case {
  const char* name;
  char separator;
  Bytes bytes;
  bool decimal_comma;
  Header header;
  // Empty leaves the import to find the encoding itself; a value goes into ImportOptions::encoding
  // and stands for the user's --encoding.
  std::optional<Encoding> forced;
  // Compared whole when the file is taken, but only as a prefix when it is refused, so a refused
  // case may stop before the end of the message.
  const char* expected;  // the summary line, or the beginning of the problem line
  bool refused = false;
  char row_separator = 0;  // rows written with another separator than the header
  const char* first_load = nullptr;         // the first consumer's load as the file writes it
  // Null means the database must equal the untouched sample. Refused cases set first_load alone,
  // since nothing of theirs may be stored.
  const char* first_load_stored = nullptr;  // ... and as the database then holds it
};

// Windows-1251 takes one byte for a character and UTF-8 at least one, so a buffer of the input's
// size is enough. For example «узел» is 8 bytes going in and 4 coming out, and the 4 left over are
// cut off at the end.
std::string to_1251(const std::string& utf8) {
  iconv_t cd = iconv_open("WINDOWS-1251", "UTF-8");
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  char* to = out.data();
  std::size_t in_left = utf8.size(), out_left = out.size();
  // iconv gives -1 for a character the target lacks, such as «³», so a case that pairs
  // Header::Russian with Windows1251 fails here instead of testing a damaged file.
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &out_left), static_cast<std::size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

// The sample's consumers.csv as the case writes it.
std::string spreadsheet_file(const Case& c) {
  const std::string sample = testkit::read_file(ndtest::sample_csv() / "consumers.csv");
  netdesk::csv::Reader reader(sample);
  netdesk::csv::Row row;
  std::string text;
  bool first = true;
  while (reader.next(row)) {
    if (first) {
      // Capitals, a doubled blank inside a name and blanks around one are deliberate: the cases
      // with this header expect the file to be taken, so the import has to match column names
      // without regard to them.
      if (c.header == Header::Russian) row.fields = {"НОМЕР  потребителя", "узел", "Расход, м³/ч", " Название "};
      if (c.header == Header::RussianNoUnits) row.fields = {"Номер потребителя", "Узел", "расход", "Название"};
      // Windows-1251 has no «³»: the unit as such a file holds it
      if (c.header == Header::RussianPlainUnits) row.fields = {"Номер потребителя", "Узел", "Расход, м3/ч", "Название"};
    } else if (c.decimal_comma) {
      // Only the load column is changed. Names hold points of their own («ул. Восточная, 12»), and
      // replacing those would make the stored values differ from the sample. The header row goes
      // through the other branch and keeps its text.
      std::replace(row.fields[2].begin(), row.fields[2].end(), '.', ',');
    }
    // This comes after the replacement of the decimal mark so that the text reaches the file
    // exactly as given: «1.200,5» would otherwise become «1,200,5» and its case would meet another
    // problem.
    if (!first && c.first_load && row.fields[0] == "1") row.fields[2] = c.first_load;
    // The header keeps c.separator even when row_separator is set; that mismatch is what the case
    // of rows separated otherwise is about. In the comma-separated case with decimal commas the
    // expected problem quotes «6,5» whole, so a field holding the separator has to come out of
    // line() as one field.
    text += netdesk::csv::line(row.fields, first || !c.row_separator ? c.separator : c.row_separator);
    first = false;
  }
  switch (c.bytes) {
    case Bytes::Utf8: return text;
    case Bytes::Utf8Bom: return "\xEF\xBB\xBF" + text;
    case Bytes::Windows1251: return to_1251(text);
    case Bytes::Cp866: return dosrt::utf8_to_cp866(text);
  }
  return text;
}

// The sample database is built once and each case imports its single consumers.csv into a fresh
// copy, so no case sees what another stored and a refusal can be checked against the same starting
// state.
TEST(SpreadsheetCsv, EverySeparatorEncodingDecimalMarkAndHeaderLanguage) {
  const Case cases[] = {
      {"as netdesk writes it", ',', Bytes::Utf8, false, Header::Csv, {},
       "consumers.csv: разделитель «,», UTF-8, десятичная точка, 27 записей"},
      {"Russian Excel, older", ';', Bytes::Windows1251, true, Header::RussianNoUnits, {},
       "consumers.csv: разделитель «;», Windows-1251, десятичная запятая, 27 записей"},
      {"Russian Excel, older, a unit without superscripts", ';', Bytes::Windows1251, true, Header::RussianPlainUnits, {},
       "consumers.csv: разделитель «;», Windows-1251, десятичная запятая, 27 записей"},
      {"Russian Excel, CSV UTF-8", ';', Bytes::Utf8Bom, true, Header::Russian, {},
       "consumers.csv: разделитель «;», UTF-8 с меткой порядка байтов, десятичная запятая, 27 записей"},
      {"semicolons, points, CSV names", ';', Bytes::Utf8, false, Header::Csv, {},
       "consumers.csv: разделитель «;», UTF-8, десятичная точка, 27 записей"},
      {"tab, Windows-1251, CSV names", '\t', Bytes::Windows1251, true, Header::Csv, {},
       "consumers.csv: разделитель «табуляция», Windows-1251, десятичная запятая, 27 записей"},
      {"tab, UTF-8, Russian headers", '\t', Bytes::Utf8, false, Header::Russian, {},
       "consumers.csv: разделитель «табуляция», UTF-8, десятичная точка, 27 записей"},
      {"commas, Russian headers with units", ',', Bytes::Utf8Bom, false, Header::Russian, {},
       "consumers.csv: разделитель «,», UTF-8 с меткой порядка байтов, десятичная точка, 27 записей"},
      {"commas, Windows-1251", ',', Bytes::Windows1251, false, Header::RussianNoUnits, {},
       "consumers.csv: разделитель «,», Windows-1251, десятичная точка, 27 записей"},
      {"Windows-1251 forced", ';', Bytes::Windows1251, true, Header::Csv, Encoding::Windows1251,
       "consumers.csv: разделитель «;», Windows-1251, десятичная запятая, 27 записей"},
      // What cannot be taken, named as what it is, with what to do.
      {"decimal comma in a comma-separated file", ',', Bytes::Utf8, true, Header::Csv, {},
       "consumers.csv:3: load_m3_h: «6,5» — не число (дробная часть отделяется точкой): в файле, разделённом "
       "запятыми, десятичная запятая не ставится; сохраните его с разделителем «;»",
       true},
      {"rows separated otherwise than the header", ';', Bytes::Utf8, false, Header::Csv, {},
       "consumers.csv:2: полей в строке 1, а в заголовке 4: похоже, строка разделена знаком «табуляция», а "
       "заголовок — знаком «;»; разделитель во всём файле должен быть один",
       true, '\t'},
      {"Windows-1251 read as UTF-8", ';', Bytes::Windows1251, true, Header::RussianNoUnits, Encoding::Utf8,
       "consumers.csv:1: текст не в кодировке UTF-8 (указана --encoding utf-8): сохраните файл в UTF-8", true},
      {"DOS text", ';', Bytes::Cp866, true, Header::RussianNoUnits, {},
       "consumers.csv:1: текст не в кодировке UTF-8 и не в Windows-1251 (возможно, в кодировке DOS CP866): "
       "сохраните файл в UTF-8 («CSV UTF-8» в Excel) или укажите кодировку: --encoding windows-1251",
       true},
      {"no separator at all", '|', Bytes::Utf8, false, Header::Csv, {},
       "consumers.csv:1: в строке заголовка «number|node|load_m3_h|name» не найден разделитель столбцов", true},
      // Thousands grouped by a space as Russian spreadsheets write them, where the decimal mark is a comma.
      {"Russian Excel, thousands by a no-break space", ';', Bytes::Utf8Bom, true, Header::Russian, {},
       "consumers.csv: разделитель «;», UTF-8 с меткой порядка байтов, десятичная запятая, 27 записей", false, 0,
       "1\u00A0200,5", "1200.5"},
      {"Windows-1251, thousands by a no-break space", ';', Bytes::Windows1251, true, Header::RussianNoUnits, {},
       "consumers.csv: разделитель «;», Windows-1251, десятичная запятая, 27 записей", false, 0, "12\u00A0345",
       "12345"},
      {"tab, thousands by a space", '\t', Bytes::Utf8, true, Header::Csv, {},
       "consumers.csv: разделитель «табуляция», UTF-8, десятичная запятая, 27 записей", false, 0, "1 000 000,25",
       "1000000.25"},
      {"thousands in a comma-separated file", ',', Bytes::Utf8, false, Header::Csv, {},
       "consumers.csv:2: load_m3_h: «1 200» — не число: в файле, разделённом запятыми, разряды пробелом не "
       "отделяются; уберите пробелы или сохраните файл с разделителем «;»",
       true, 0, "1 200"},
      {"groups not of three digits", ';', Bytes::Utf8, true, Header::Csv, {},
       "consumers.csv:2: load_m3_h: «12 00,5» — не число: разряды отделяются одним пробелом по три цифры", true, 0,
       "12 00,5"},
      {"a point and a comma", ';', Bytes::Utf8, true, Header::Csv, {},
       "consumers.csv:2: load_m3_h: «1.200,5» — не число: в нём и точка, и запятая", true, 0, "1.200,5"},
  };
  testkit::ScratchDir base;
  {
    // The inner scope closes the database before its file is read for the snapshot and copied for
    // the cases.
    Database db = Database::create(base / "sample.db");
    netdesk::import_folder(db, ndtest::sample_csv());
  }
  const std::string sample = ndtest::snapshot(base / "sample.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected = sample;
    if (c.first_load_stored) {
      testkit::ScratchDir put;
      std::filesystem::copy_file(base / "sample.db", put / "net.db");
      Database db = Database::open(put / "net.db");
      // The expected state is made without the CSV reader: the stored form is put straight into a
      // second copy. So «1 200,5» with its no-break space must end up the same as a plain 1200.5,
      // with every other value untouched.
      db.put_over("consumers", {{"number", "1"}, {"load_m3_h", c.first_load_stored}});
      expected = ndtest::snapshot(db);
    }
    testkit::ScratchDir dir;
    dir.write("consumers.csv", spreadsheet_file(c));
    // The copy already holds the nodes the consumers refer to, so a folder with consumers.csv
    // alone can be imported. The values are the sample's own, and importing them again must leave
    // the snapshot equal.
    std::filesystem::copy_file(base / "sample.db", dir / "net.db");
    Database db = Database::open(dir / "net.db");
    netdesk::ImportOptions options;
    options.encoding = c.forced;
    try {
      netdesk::ImportSummary summary = netdesk::import_folder(db, dir.path(), options);
      // A fatal assertion leaves the whole test function, so after a file wrongly taken or wrongly
      // refused the remaining cases are not run; the trace names the case that stopped it.
      ASSERT_FALSE(c.refused) << "taken";
      ASSERT_EQ(summary.files.size(), 1u);
      EXPECT_EQ(netdesk::describe(summary.files[0]), c.expected);
      EXPECT_EQ(ndtest::snapshot(db), expected);
    } catch (const netdesk::Refusal& refusal) {
      ASSERT_TRUE(c.refused) << refusal.what();
      ASSERT_FALSE(refusal.errors.empty());
      // rfind with position 0 can match only at the very start, which makes this a prefix test.
      EXPECT_EQ(refusal.errors[0].message.rfind(c.expected, 0), 0u) << refusal.errors[0].message;
      EXPECT_EQ(ndtest::snapshot(db), sample);
    }
  }
}

// The export for Russian Excel: «;», decimal commas and a byte-order mark in
// every file; imported back, every value is the sample's.
TEST(SpreadsheetCsv, TheExportForExcelImportsBackToTheSameValues) {
  testkit::ScratchDir dir;
  {
    Database db = Database::create(dir / "sample.db");
    netdesk::import_folder(db, ndtest::sample_csv());
    netdesk::export_folder(db, dir / "excel", {.excel = true});
  }
  const std::string consumers = testkit::read_file(dir / "excel" / "consumers.csv");
  // The first bytes are checked exactly: mark, column names, «;» and CRLF. The name can follow
  // \xBF in one literal because 'n' is not a hexadecimal digit and ends the escape.
  EXPECT_EQ(consumers.rfind("\xEF\xBB\xBFnumber;node;load_m3_h;name\r\n", 0), 0u) << consumers.substr(0, 60);
  // The comma in the street name needs no quotes here, as «;» is the separator, while the load
  // beside it has its point turned into a comma.
  EXPECT_NE(consumers.find("\r\n2;15;6,5;ул. Восточная, 12\r\n"), std::string::npos) << consumers.substr(0, 200);
  EXPECT_NE(testkit::read_file(dir / "excel" / "general.csv").find(";1,43e-05;"), std::string::npos);
  Database back = Database::create(dir / "back.db");
  netdesk::ImportSummary summary = netdesk::import_folder(back, dir / "excel");
  // consumers.csv is the fourth file in the order the import reports them, so the index changes if
  // that order does.
  EXPECT_EQ(netdesk::describe(summary.files[3]),
            "consumers.csv: разделитель «;», UTF-8 с меткой порядка байтов, десятичная запятая, 27 записей");
  EXPECT_EQ(ndtest::snapshot(back), ndtest::snapshot(dir / "sample.db"));
  // And a generated town: coincident nodes, parallel pipes, thousands of rows.
  ndtest::write_city(dir / "city", 3000, 7);
  Database city = Database::create(dir / "city.db");
  netdesk::import_folder(city, dir / "city");
  netdesk::export_folder(city, dir / "city-excel", {.excel = true});
  Database again = Database::create(dir / "again.db");
  netdesk::import_folder(again, dir / "city-excel");
  EXPECT_EQ(ndtest::snapshot(again), ndtest::snapshot(city));
}

// The form follows the last two digits: 1 but not 11 gives «запись», 2 to 4 but not 12 to 14 give
// «записи», the rest «записей». So 21 is «запись», while 112 and 119 end in 12 and 19 and take
// «записей», as 0 does.
TEST(SpreadsheetCsv, TheLineOfAFileCountsItsRecordsInRussian) {
  const std::pair<std::int64_t, const char*> cases[] = {{1, "1 запись"},    {2, "2 записи"},     {4, "4 записи"},
                                                        {5, "5 записей"},   {11, "11 записей"},  {12, "12 записей"},
                                                        {21, "21 запись"},  {112, "112 записей"}, {119, "119 записей"},
                                                        {0, "0 записей"},   {1000001, "1000001 запись"}};
  for (const auto& [rows, said] : cases) {
    // The record is filled by hand, so the wording is tested for a million rows without importing
    // any.
    netdesk::ImportedFile file{"sections.csv", rows, ';', Encoding::Windows1251};
    file.decimal_comma = true;
    EXPECT_EQ(netdesk::describe(file),
              std::string("sections.csv: разделитель «;», Windows-1251, десятичная запятая, ") + said);
  }
}

}  // namespace
