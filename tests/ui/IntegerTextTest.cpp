#include "ui/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/ReferenceIntegerText.h"

namespace {

struct Case {
  const char* text;
  std::optional<std::int32_t> value;
};

TEST(ParseInteger, AcceptsExactlyTheIntegerTexts) {
  const std::vector<Case> table = {
      // decimal, signs and leading spaces
      {"0", 0},
      {"64", 64},
      {"-64", -64},
      {"+65", 65},
      {"010", 10},
      {"  12", 12},
      {"   -7", -7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0000000000000000012", 12},
      // hexadecimal markers, either case of digits
      {"$40", 64},
      {"0x40", 64},
      {"0X40", 64},
      {"x40", 64},
      {"X4a", 74},
      {"-$40", -64},
      {"+0x41", 65},
      {"$FFFFFFC0", -64},
      {"$ffffffff", -1},
      {"-$FFFFFFFF", 1},
      {"$80000000", INT32_MIN},
      {"-$80000000", INT32_MIN},
      {"$000000000040", 64},  // leading zeros are not significant
      // not integers
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"\t12", std::nullopt},
      {"- 12", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$G", std::nullopt},
      {"12a", std::nullopt},
      {"0b101", std::nullopt},
      {"1.0", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},  // nine significant hexadecimal digits
      {"0x 40", std::nullopt},
      {"$$40", std::nullopt},
      {"\u0661\u0662", std::nullopt},  // non-ASCII digits
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ui::ParseInteger(QString::fromUtf8(c.text)), c.value);
  }
}

// Random texts built from the pieces of integer texts, and a few other
// characters, convert as the plain rules say.
TEST(ParseInteger, AgreesWithThePlainRulesOnRandomTexts) {
  const std::vector<std::string> pieces = {
      " ", "+", "-", "$", "x",  "X", "0x",    "0",          "1",        "7",
      "9", "a", "F", "g", "\t", ".", "00000", "2147483648", "FFFFFFFF", "\xd9\xa1"};
  std::mt19937 random(2026);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    ASSERT_EQ(ui::ParseInteger(QString::fromStdString(text)),
              test_support::ReferenceParseInteger(text))
        << '"' << text << '"';
  }
}

}  // namespace
