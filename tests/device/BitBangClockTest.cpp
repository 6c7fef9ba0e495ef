#include "device/BitBangClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ftd2xx::BaudDivisor;
using ftd2xx::BaudRateRequest;
using ftd2xx::BitBangByteRate;
using ftd2xx::BitBangClock;
using ftd2xx::BitBangDivisorFor;
using ftd2xx::DivisorFromRequest;
using ftd2xx::kFt232rClock;
using ftd2xx::kHighSpeedClock;
using ftd2xx::RequestFor;

// The byte clock for divisors as the chips decode them: the base clock over
// n + k/8, with the two special divisors below 2.
TEST(BitBangClock, ByteRateOfEachDivisor) {
  const struct {
    const BitBangClock& clock;
    std::uint32_t encoded;
    double bytesPerSecond;
  } cases[] = {
      {kFt232rClock, 0x00000, 48e6},                  // divisor 0 divides by 1
      {kFt232rClock, 0x00001, 32e6},                  // divisor 1 divides by 1.5
      {kFt232rClock, 0x00002, 24e6},                  // 2
      {kFt232rClock, 0x04138, 16 * 3e6 / 312.5},      // code 1 in bits 14-16 is 4/8
      {kFt232rClock, 0x0C1B9, 16 * 3e6 / 441.125},    // code 3 is 1/8
      {kFt232rClock, 0x13FFF, 16 * 3e6 / 16383.375},  // code 4 (bit 16 alone) is 3/8
      {kFt232rClock, 0x1FFFF, 16 * 3e6 / 16383.875},  // code 7 is 7/8: the slowest clock
      {kHighSpeedClock, 0x00000, 60e6},
      {kHighSpeedClock, 0x04227, 120e6 / 2 / 551.5},
      {kHighSpeedClock, 0x1FFFF, 120e6 / 2 / 16383.875},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(BitBangByteRate(c.clock, BaudDivisor{c.encoded}), c.bytesPerSecond)
        << std::hex << c.encoded << " at " << std::dec << c.clock.byteClockHz;
  }
}

// On each clock a divisor survives the trip through a request's value and
// index, and every accepted rate is clocked within half an eighth of the
// divisor of 4 x rate.
TEST(BitBangClock, DivisorsRoundTripAndStayNearTheRate) {
  for (const BitBangClock& clock : {kFt232rClock, kHighSpeedClock}) {
    for (std::uint32_t rate = clock.minBaudRate; rate <= 3'000'000;
         rate += rate < 100'000 ? 1 : 97) {
      const auto divisor = BitBangDivisorFor(clock, rate);
      ASSERT_TRUE(divisor) << rate;
      const BaudDivisor sent = DivisorFromRequest(clock, RequestFor(clock, *divisor, 1));
      ASSERT_EQ(sent.encoded, divisor->encoded) << rate;
      // The exact n + k/8 for 4 x rate bytes/s, in eighths.
      const double eighths = 8.0 * clock.byteClockHz / (4.0 * rate);
      ASSERT_LE(std::abs(static_cast<double>(divisor->Eighths()) - eighths), 0.5) << rate;
    }
  }
}

// The slowest rate is the one the largest divisor still reaches; slower and
// faster than 3 MBaud are refused.
TEST(BitBangClock, RefusesRatesNoDivisorMakes) {
  const struct {
    const BitBangClock& clock;
    std::uint32_t rate;
    bool accepted;
  } cases[] = {
      {kFt232rClock, 0, false},
      {kFt232rClock, 732, false},
      {kFt232rClock, 733, true},
      {kFt232rClock, 3'000'000, true},
      {kFt232rClock, 3'000'001, false},
      {kHighSpeedClock, 915, false},
      {kHighSpeedClock, 916, true},
      {kHighSpeedClock, 3'000'000, true},
      {kHighSpeedClock, 0xFFFFFFFFu, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BitBangDivisorFor(c.clock, c.rate).has_value(), c.accepted)
        << c.rate << " at " << c.clock.byteClockHz;
  }
}

// The FT232R takes the divisor's bit 16 in index bit 0 and no port; the
// high-speed chips take bits 16-17 in index bits 8-9 and the port in the low
// byte.
TEST(BitBangClock, RequestLayoutOfEachFamily) {
  const struct {
    const BitBangClock& clock;
    std::uint32_t encoded;
    int port;
    BaudRateRequest request;
  } cases[] = {
      {kFt232rClock, 0x0C1B9, 1, {0xC1B9, 0x0000}},
      {kFt232rClock, 0x1BEAA, 1, {0xBEAA, 0x0001}},
      {kHighSpeedClock, 0x04227, 1, {0x4227, 0x0001}},
      {kHighSpeedClock, 0x1BEAA, 1, {0xBEAA, 0x0101}},
      {kHighSpeedClock, 0x1BEAA, 2, {0xBEAA, 0x0102}},
  };
  for (const auto& c : cases) {
    const BaudRateRequest request = RequestFor(c.clock, BaudDivisor{c.encoded}, c.port);
    EXPECT_EQ(request.value, c.request.value) << std::hex << c.encoded;
    EXPECT_EQ(request.index, c.request.index) << std::hex << c.encoded;
  }
}

}  // namespace
