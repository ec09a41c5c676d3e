// The main inscription's settings file (--stamp FILE): its fields on the
// sheet, the options over it, and every mistake in it named by its line.
#include <gtest/gtest.h>

#include "stamp.hpp"
#include "viewkit.hpp"

namespace {

using testkit::ScratchDir;

// The lines differ on purpose: a comment, one CRLF ending, a blank line, and keys with and without
// padding before the sign. The second sign line leaves out its third field, so the signature of
// Петров has no date of its own.
const char* const kOffice =
    "# штамп отдела\n"
    "organisation = ООО «Газпроект»\n"
    "designation  = 123-2026-ГСН\r\n"
    "object = Газоснабжение пос. Заречный\n"
    "\n"
    "stage = П\n"
    "drawing = Схема сети среднего давления\n"
    "sign = Разраб. ; Иванов ; 11.26\n"
    "sign = Пров. ; Петров\n";

TEST(Stamp, TheSettingsFileFillsTheMainInscription) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  dir.write("office.ini", kOffice);
  // --date and --stage come on top of the file. The stage is given in both places, П in the file
  // and Р here, while 05.12.2026 is expected on the sheet as 12.26, beside the 11.26 that the
  // first sign line names itself.
  const auto c = viewkit::schemview({"-C", dir.path().string(), "--pressure-unit", "кгс/см²", "--stamp",
                                     (dir / "office.ini").string(), "--date", "05.12.2026", "--stage", "Р"});
  ASSERT_EQ(c.code, 0) << c.err;
  const std::string svg = dir.read("schema.svg");
  // The > and < around a value make it match a whole piece of text, so a value cut short or run
  // into its neighbour fails. The drawing's name ends in the scale, which the file does not hold.
  for (const std::string s : {">ООО «Газпроект»<", ">123-2026-ГСН<", ">Газоснабжение пос. Заречный<", ">Р<",
                              "Схема сети среднего давления. М 1:100<", ">Иванов<", ">11.26<", ">Петров<", ">12.26<",
                              ">Разраб.<", ">Пров.<"})
    EXPECT_NE(svg.find(s), std::string::npos) << s;
  EXPECT_EQ(svg.find(">П<"), std::string::npos) << "--stage stands over the file's";
}

TEST(Stamp, MistakesAreNamedByTheirLine) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"organisation ООО\n", "office.ini:1: нет знака «=»"},
      {"# ok\ncolour = red\n", "office.ini:2: неизвестный ключ «colour»"},
      {"sign = a ; b ; c ; d\n", "office.ini:1: sign — это «должность ; фамилия»"},
      {"sign = ; Иванов\n", "office.ini:1: sign — это «должность ; фамилия»"},
      {"object = \xC0\xC1\n", "office.ini:1: текст не в UTF-8"},
      {std::string(20000, '#'), "office.ini: файл штампа больше 16 КиБ"},
  };
  // Each expected error is only the beginning of the real one: rfind(..., 0) == 0 means "starts
  // with". The oversized text has 20000 bytes against 16 KiB = 16384, and its error carries no
  // line number.
  for (const auto& k : cases) {
    const auto r = schemview::parse_stamp(k.text, "office.ini");
    EXPECT_FALSE(r.stamp) << k.error;
    EXPECT_EQ(r.error.rfind(k.error, 0), 0U) << r.error;
  }
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "sign = Разраб. ; Иванов\n";
  EXPECT_EQ(schemview::parse_stamp(nine, "s").error.rfind("s:9: в таблице подписей 8 строк", 0), 0U);
}

TEST(Stamp, AFileThatCannotBeReadIsExitCode2) {
  ScratchDir dir;
  dir.copy_from(viewkit::worked_processed());
  dir.write("bad.ini", "colour = red\n");
  // missing.ini is never written, so opening it fails; bad.ini opens but does not parse. Both give
  // 2, whereas work files that cannot be drawn give 1 (SchemviewRefuses).
  for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
           {"missing.ini", "schemview: не удаётся открыть файл штампа "}, {"bad.ini", "bad.ini:1: неизвестный ключ"}}) {
    const auto c = viewkit::schemview({"-C", dir.path().string(), "--pressure-unit", "кгс/см²", "--stamp", (dir / name).string()});
    EXPECT_EQ(c.code, 2);
    EXPECT_NE(c.err.find(message), std::string::npos) << c.err;
    EXPECT_FALSE(dir.exists("schema.svg"));
  }
}

}  // namespace
