// CP866 texts made at compile time, and the codec both ways.
#include <gtest/gtest.h>

#include <string>

#include "dosrt/cp866.hpp"

namespace {

using namespace dosrt::literals;

TEST(Cp866, LettersLandOnTheirCodePositions) {
  // The code page's own layout: А..Я 0x80.., а..п 0xA0.., р..я 0xE0.., Ё 0xF0, ё 0xF1.
  EXPECT_EQ("АЯапряЁё"_cp866, "\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1");
  EXPECT_EQ("Ошибка "_cp866.size(), 7U);
  EXPECT_EQ("TALVO.WK1 \n"_cp866, "TALVO.WK1 \n");
}

TEST(Cp866, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = dosrt::cp866_to_utf8(all);
  EXPECT_EQ(dosrt::utf8_to_cp866(utf8), all);
  EXPECT_EQ(dosrt::cp866_to_utf8("Не читается файл "_cp866), "Не читается файл ");
  EXPECT_EQ(dosrt::utf8_to_cp866("ä€"), "??");
}

}  // namespace
