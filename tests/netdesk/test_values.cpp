// A field's text and the value stored: the forms of numbers people and
// spreadsheets write, taken; the one form the files get back; and what is
// refused, whatever the locale of the machine.
#include <gtest/gtest.h>

#include <clocale>

#include "netdesk/core/tables.hpp"
#include "netdesk/core/values.hpp"

namespace {

const netdesk::Column& column(const char* table, const char* name) {
  return *netdesk::find_column(netdesk::table_named(table), name);
}

TEST(Values, NumbersComeBackInOneExactForm) {
  std::setlocale(LC_ALL, "ru_RU.UTF-8");  // a decimal comma locale, where the host has it
  const std::pair<const char*, const char*> cases[] = {
      {"0.73", "0.73"},     {"10.0", "10"},         {"1.43E-05", "1.43e-05"}, {" 3.5 ", "3.5"},
      {"+2", "2"},          {"1e6", "1000000"},     {"0.1", "0.1"},           {"123456.789", "123456.789"},
      {"007", "7"},         {"2.50", "2.5"},
  };
  for (const auto& [given, stored] : cases) {
    netdesk::Value value;
    EXPECT_TRUE(netdesk::parse_field(column("sections", "length_m"), given, value).empty()) << given;
    EXPECT_EQ(netdesk::format_value(value), stored) << given;
    netdesk::Value again;
    netdesk::parse_field(column("sections", "length_m"), stored, again);
    EXPECT_EQ(again.real, value.real) << given;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(Values, WhatIsNotANumberIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"1,5,0", "не число"}, {"1.000,5", "не число"}, {"inf", "не число"}, {"nan", "не число"}, {"0x10", "не число"},
      {"1e400", "не число"}, {"12abc", "не число"}, {"- 3", "не число"},
  };
  for (const auto& [given, reason] : cases) {
    netdesk::Value value;
    auto errors = netdesk::parse_field(column("sections", "length_m"), given, value);
    ASSERT_EQ(errors.size(), 1u) << given;
    EXPECT_NE(errors[0].message.find(reason), std::string::npos) << given << ": " << errors[0].message;
  }
  for (const char* given : {"1.0", "1e3", "99999999999999999999", "x"}) {
    netdesk::Value value;
    EXPECT_EQ(netdesk::parse_field(column("nodes", "number"), given, value).size(), 1u) << given;
  }
}

// A decimal comma is a number's where a comma cannot be a separator (a form,
// a file separated by «;» or a tab), and the one thing refused where it can.
TEST(Values, ADecimalCommaIsTakenWhereItCannotBeASeparator) {
  const struct {
    const char* column;
    const char* given;
    netdesk::DecimalMark mark;
    const char* stored;  // empty: refused
    const char* reason;
  } cases[] = {
      {"length_m", "300,5", netdesk::DecimalMark::PointOrComma, "300.5", ""},
      {"length_m", " -0,25 ", netdesk::DecimalMark::PointOrComma, "", "больше 0"},
      {"length_m", "1,5e3", netdesk::DecimalMark::PointOrComma, "1500", ""},
      {"length_m", "300.5", netdesk::DecimalMark::Point, "300.5", ""},
      {"length_m", "300,5", netdesk::DecimalMark::Point, "", "отделяется точкой"},
      {"number", "12,0", netdesk::DecimalMark::PointOrComma, "", "не целое"},
      // digits grouped by threes, with a space, a no-break or a narrow no-break space
      {"length_m", "1 000,5", netdesk::DecimalMark::PointOrComma, "1000.5", ""},
      {"length_m", "1\u00A0000,5", netdesk::DecimalMark::PointOrComma, "1000.5", ""},
      {"length_m", "12\u202F345", netdesk::DecimalMark::PointOrComma, "12345", ""},
      {"length_m", "123 456.25", netdesk::DecimalMark::PointOrComma, "123456.25", ""},
      {"length_m", " +12 345,125 ", netdesk::DecimalMark::PointOrComma, "12345.125", ""},
      {"number", "12 345", netdesk::DecimalMark::PointOrComma, "12345", ""},
      {"number", "-1 000", netdesk::DecimalMark::PointOrComma, "", "значение должно быть"},
      {"number", "1 000,5", netdesk::DecimalMark::PointOrComma, "", "не целое"},
      // forms read two ways, or not grouped by threes, are refused saying the rule
      {"length_m", "1 00", netdesk::DecimalMark::PointOrComma, "", "по три цифры (1 000, 12 345,5)"},
      {"length_m", "1000 000", netdesk::DecimalMark::PointOrComma, "", "по три цифры"},
      {"length_m", "1  000", netdesk::DecimalMark::PointOrComma, "", "одним пробелом"},
      {"length_m", "1 000,000 5", netdesk::DecimalMark::PointOrComma, "", "без пробелов"},
      {"length_m", "1 000 000e3", netdesk::DecimalMark::PointOrComma, "", "по три цифры"},
      {"length_m", "1.000,5", netdesk::DecimalMark::PointOrComma, "", "и точка, и запятая"},
      {"length_m", "1 000.000,5", netdesk::DecimalMark::PointOrComma, "", "и точка, и запятая"},
      {"length_m", "1 000", netdesk::DecimalMark::Point, "", "разряды пробелом не отделяются"},
  };
  for (const auto& c : cases) {
    netdesk::Value value;
    const netdesk::Table& table = netdesk::table_named(std::string_view(c.column) == "number" ? "nodes" : "sections");
    auto errors = netdesk::parse_field(*netdesk::find_column(table, c.column), c.given, value, c.mark);
    if (*c.stored) {
      EXPECT_TRUE(errors.empty()) << c.given;
      EXPECT_EQ(netdesk::format_value(value), c.stored) << c.given;
    } else {
      ASSERT_EQ(errors.size(), 1u) << c.given;
      EXPECT_NE(errors[0].message.find(c.reason), std::string::npos) << c.given << ": " << errors[0].message;
    }
  }
}

}  // namespace
