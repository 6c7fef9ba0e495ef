#include "device/BitBangClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ftd2xx::BaudDivisor;
using ftd2xx::BitBangByteRate;
using ftd2xx::BitBangDivisorFor;
using ftd2xx::DivisorFromRequest;

// The chip's byte clock for divisors as it decodes them: 16 x 3 MHz over
// n + k/8, with the two special divisors below 2.
TEST(BitBangClock, ByteRateOfEachDivisor) {
  const struct {
    std::uint32_t encoded;
    double bytesPerSecond;
  } cases[] = {
      {0x00000, 48e6},                  // divisor 0 means 3 MBaud
      {0x00001, 32e6},                  // divisor 1 means 2 MBaud
      {0x00002, 24e6},                  // 2
      {0x04138, 16 * 3e6 / 312.5},      // 9600 baud: code 1 in bits 14-16 is 4/8
      {0x0C1B9, 16 * 3e6 / 441.125},    // code 3 is 1/8
      {0x13FFF, 16 * 3e6 / 16383.375},  // code 4 (bit 16 alone) is 3/8
      {0x1FFFF, 16 * 3e6 / 16383.875},  // code 7 is 7/8: the slowest clock
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(BitBangByteRate(BaudDivisor{c.encoded}), c.bytesPerSecond)
        << std::hex << c.encoded;
  }
}

// A divisor survives the trip through a request's value and index, and every
// accepted rate is clocked within half an eighth of the divisor of 4 x rate.
TEST(BitBangClock, DivisorsRoundTripAndStayNearTheRate) {
  for (std::uint32_t rate = 733; rate <= 3'000'000; rate += rate < 100'000 ? 1 : 97) {
    const auto divisor = BitBangDivisorFor(rate);
    ASSERT_TRUE(divisor) << rate;
    const BaudDivisor sent =
        DivisorFromRequest(divisor->RequestValue(), divisor->RequestIndexBits());
    ASSERT_EQ(sent.encoded, divisor->encoded) << rate;
    const double eighths = 96e6 / rate;  // exact n + k/8 for 4 x rate bytes/s, in eighths
    ASSERT_LE(std::abs(static_cast<double>(divisor->Eighths()) - eighths), 0.5) << rate;
  }
}

}  // namespace
