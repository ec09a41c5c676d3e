// What is read from node and section lines, and the column texts written.
#include <gtest/gtest.h>

#include <vector>

#include "workfiles.hpp"

namespace schemgeo {
namespace {

TEST(WorkFiles, NodeLines) {
  struct Case {
    std::string line;
    int nn, xx, yy;
  };
  const std::vector<Case> cases = {
      {"   1    0    0                    \n", 1, 0, 0},
      {"1234-9999 1234", 1234, -9999, 1234},
      {"   5   10", 5, 10, 0},        // two numbers: y stays 0
      {"  abc", 0, 0, 0},             // nothing converts
      {"   732000", 7320, 0, 0},      // node 7 touching x 32000
      {"  12   -3  400  2.50 1", 12, -3, 400},
  };
  for (const auto& c : cases) {
    strkoord node;
    read_node_line(c.line, node);
    EXPECT_EQ(node.nn, c.nn) << c.line;
    EXPECT_EQ(node.xx, c.xx) << c.line;
    EXPECT_EQ(node.yy, c.yy) << c.line;
  }
}

TEST(WorkFiles, SectionLineRecognition) {
  EXPECT_TRUE(is_section_line("* 1 2"));
  EXPECT_TRUE(is_section_line("*"));
  EXPECT_TRUE(is_section_line("*x"));
  EXPECT_FALSE(is_section_line("** comment"));
  EXPECT_FALSE(is_section_line(" * 1 2"));
  EXPECT_FALSE(is_section_line(""));
  EXPECT_FALSE(is_section_line("\n"));
}

TEST(WorkFiles, SectionFieldsAndTheirCarryOver) {
  SectionFields f;
  read_section_line("*  1    5 -    2   0   12.500   2.00   1.90    57", f);
  EXPECT_EQ(f.t1, 5);
  EXPECT_EQ(f.t2, 2);
  EXPECT_EQ(f.dav1, 2.0F);
  EXPECT_EQ(f.dav2, 1.9F);
  EXPECT_EQ(f.diam, 57);

  // Field 5 written with a point: every later field shifts by one.
  read_section_line("* 1 7 - 8 12.5 3.0 2.10 2.05 108", f);
  EXPECT_EQ(f.t1, 7);
  EXPECT_EQ(f.t2, 8);
  EXPECT_EQ(f.rashod, 0.5F);
  EXPECT_EQ(f.dav1, 3.0F);
  EXPECT_EQ(f.dav2, 2.1F);
  EXPECT_EQ(f.diam, 2);

  // Stops after field 2: t2 holds field 1, the rest keeps the last line's values.
  read_section_line("* 9 4", f);
  EXPECT_EQ(f.t2, 9);
  EXPECT_EQ(f.t1, 4);
  EXPECT_EQ(f.dav1, 3.0F);
  EXPECT_EQ(f.diam, 2);

  // Without a character between fields 2 and 4, field 4's first digit is field 3.
  read_section_line("* 1 5 23 0 1 2 3 4", f);
  EXPECT_EQ(f.str1, '2');
  EXPECT_EQ(f.t2, 3);
}

TEST(WorkFiles, ColumnTexts) {
  Extents e;
  EXPECT_EQ(header_text(e), " 9999.00  9999.00 -9999.00 -9999.00  9999.00 -9999.00");
  EXPECT_EQ(header_text(e).size(), 53U);
  std::string columns = "left from the line before";
  section_text(columns, 10, 10, 30, 20, 50);
  EXPECT_EQ(columns, "   10.00    10.00    30.00    20.00   50");
  section_text(columns, 0.5F, -32768, 30, 20, 32767);  // the general conversions
  EXPECT_EQ(columns, "    0.50 -32768.00    30.00    20.00 32767");
  EXPECT_EQ(node_text(2.1F, 2), "    2.10 2");
  EXPECT_TRUE(fits_real_column(99999.99F));
  EXPECT_TRUE(fits_real_column(-9999.99F));
  EXPECT_FALSE(fits_real_column(100000.0F));
  EXPECT_FALSE(fits_real_column(-10000.0F));
}

}  // namespace
}  // namespace schemgeo
