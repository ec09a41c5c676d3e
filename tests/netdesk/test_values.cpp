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
      {"1,5", "точкой"}, {"inf", "не число"}, {"nan", "не число"}, {"0x10", "не число"},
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

}  // namespace
