#include "ui/IntegerText.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

}  // namespace
