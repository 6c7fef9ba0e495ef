// The emulated chip's own behaviour, which the backend's tests lean on: its
// byte clock, its packets and its small receive buffer.

#include "usbemu/EmulatedFt232r.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/BitBangClock.h"

namespace {

using usbemu::EmulatedFt232r;
using usbemu::Finished;

constexpr std::uint8_t kSetBaudRate = 0x03;
constexpr std::uint8_t kSetLatencyTimer = 0x09;
constexpr std::uint8_t kSetBitMode = 0x0B;

struct Chip {
  EmulatedFt232r chip{{ftd2xx::SignalShape::kDc, 50, 0.0}, 0, 1};

  // Asynchronous bit-bang on the clock and frame lines at `rate`, 2 ms latency.
  explicit Chip(std::uint32_t rate) {
    const ftd2xx::BaudDivisor divisor = *ftd2xx::BitBangDivisorFor(rate);
    chip.Control(kSetLatencyTimer, 2, 0, {}, 0.0);
    chip.Control(kSetBitMode, 0x0114, 0, {}, 0.0);
    chip.Control(kSetBaudRate, divisor.RequestValue(), divisor.RequestIndexBits(), {}, 0.0);
  }
};

std::size_t DataBytes(const std::vector<std::uint8_t>& packets) {
  std::size_t data = 0;
  for (std::size_t at = 0; at < packets.size(); at += EmulatedFt232r::kPacketBytes) {
    EXPECT_EQ(packets[at], EmulatedFt232r::kModemStatus[0]);
    EXPECT_EQ(packets[at + 1], EmulatedFt232r::kModemStatus[1]);
    data += std::min(packets.size() - at, EmulatedFt232r::kPacketBytes) - 2;
  }
  return data;
}

// With reads waiting, the chip delivers a sample per tick of its byte clock:
// full packets at fast rates, short ones at the latency timer at slow ones.
TEST(EmulatedFt232r, DeliversOneSamplePerClockTick) {
  for (std::uint32_t rate : {2720u, 27200u, 90666u}) {
    Chip c(rate);
    const double byteRate = ftd2xx::BitBangByteRate(*ftd2xx::BitBangDivisorFor(rate));
    std::size_t data = 0;
    std::uint64_t id = 0;
    for (double now = 0.0; now < 0.5; now += 0.001) {
      c.chip.QueueIn(++id, 4096, now);
      for (const Finished& f : c.chip.Advance(now + 0.001)) data += DataBytes(f.data);
      Finished rest;
      if (c.chip.Cancel(id, rest, now)) data += DataBytes(rest.data);
    }
    EXPECT_NEAR(static_cast<double>(data), 0.5 * byteRate, 62 + 0.003 * byteRate) << rate;
    EXPECT_EQ(c.chip.LostSamples(), 0u) << rate;
  }
}

// With no read waiting, 256 samples are kept and the rest are lost; a read
// then gets four full packets at once, the last 8 waiting for the next.
TEST(EmulatedFt232r, KeepsOnly256SamplesForAHostThatDoesNotRead) {
  Chip c(27200);
  EXPECT_TRUE(c.chip.Advance(0.1).empty());
  c.chip.QueueIn(1, 4096, 0.1);
  std::size_t data = 0;
  for (const Finished& f : c.chip.Advance(0.1 + 1e-7)) data += DataBytes(f.data);
  Finished rest;
  if (c.chip.Cancel(1, rest, 0.1)) data += DataBytes(rest.data);
  EXPECT_EQ(data, 4u * 62);
  EXPECT_GT(c.chip.LostSamples(), 10000u);
}

// A write is clocked out byte by byte: the OUT transfer is done once its
// last bytes are in the 128-byte buffer, and every written byte is sampled.
TEST(EmulatedFt232r, ClocksAWriteOutAndSamplesEachByte) {
  Chip c(27200);
  const double byteRate = ftd2xx::BitBangByteRate(*ftd2xx::BitBangDivisorFor(27200));
  std::vector<std::uint8_t> pattern(4000, 0x00);
  for (std::size_t i = 0; i < pattern.size(); i += 2) pattern[i] = 0x04;  // clock high, frame low
  c.chip.QueueIn(1, 1u << 20, 0.0);
  c.chip.QueueOut(2, pattern.data(), pattern.size(), 0.0);
  double outDone = -1.0;
  std::vector<std::uint8_t> packets;
  for (double now = 0.0; now < 0.06; now += 0.0005) {
    for (const Finished& f : c.chip.Advance(now)) {
      if (f.id == 2) outDone = now;
      if (f.id == 1) packets = f.data;
    }
  }
  Finished rest;
  ASSERT_TRUE(c.chip.Cancel(1, rest, 0.06));
  packets = rest.data;
  EXPECT_NEAR(outDone, (4000.0 - 128) / byteRate, 0.001);
  // The clock line's level in the samples follows the written bytes.
  std::vector<std::uint8_t> samples;
  for (std::size_t at = 0; at < packets.size(); at += 64) {
    samples.insert(samples.end(), packets.begin() + static_cast<long>(at) + 2,
                   packets.begin() + static_cast<long>(std::min(at + 64, packets.size())));
  }
  std::size_t clocked = 0;
  for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
    clocked += (samples[i] & 0x04) != 0 && (samples[i + 1] & 0x04) == 0;
  }
  EXPECT_EQ(clocked, 2000u);
}

}  // namespace
