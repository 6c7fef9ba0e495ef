// The emulated chips' own behaviour, which the backend's tests lean on: each
// chip's byte clock for a baud request written out by hand from its
// documents, its packets and its small receive buffer.

#include "usbemu/EmulatedChip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "usbemu/ChipModels.h"

namespace {

using usbemu::ChipModel;
using usbemu::EmulatedChip;
using usbemu::Finished;

constexpr std::uint8_t kSetBaudRate = 0x03;
constexpr std::uint8_t kSetLatencyTimer = 0x09;
constexpr std::uint8_t kSetBitMode = 0x0B;
// Asynchronous bit-bang with the clock and frame lines as outputs.
constexpr std::uint16_t kBitBangOnClockAndFrame = 0x0114;

const ChipModel& Model(const char* option) {
  const ChipModel* model = usbemu::ChipModelNamed(option);
  EXPECT_NE(model, nullptr) << option;
  return model != nullptr ? *model : usbemu::DefaultChipModel();
}

// A baud request and the byte clock the chip's documents give for it.
struct Clocked {
  const char* chip;
  std::uint16_t value;
  std::uint16_t index;
  double bytesPerSecond;
};

const Clocked kClocks[] = {
    // FT232R: 16 x 3 MHz over 441 1/8 (code 3 in value bits 14-15) ...
    {"ft232r", 0xC1B9, 0x0000, 16 * 3e6 / 441.125},
    // ... and over 132 3/8 (code 4: index bit 0 alone).
    {"ft232r", 0x0084, 0x0001, 16 * 3e6 / 132.375},
    // High-speed chips: 120 MHz / 2 over 551 4/8 for port A (index low byte 1) ...
    {"ft2232h", 0x4227, 0x0001, 60e6 / 551.5},
    // ... over 2054 6/8 (code 6: index bit 8 with value bit 15) ...
    {"ft4232h", 0x8806, 0x0101, 60e6 / 2054.75},
    // ... the same with the divide-by-10 bit (index bit 9), a serial-only switch ...
    {"ft2232h", 0x4227, 0x0201, 60e6 / 551.5},
    // ... and the FT232H's one port as 0 or 1.
    {"ft232h", 0x40A5, 0x0000, 60e6 / 165.5},
    {"ft232h", 0x40A5, 0x0001, 60e6 / 165.5},
};

struct Chip {
  EmulatedChip chip;

  // Asynchronous bit-bang at `request`, 2 ms latency.
  explicit Chip(const Clocked& request)
      : chip(Model(request.chip), {ftd2xx::SignalShape::kDc, 50, 0.0}, 0, 1) {
    chip.Control(kSetLatencyTimer, 2, 1, {}, 0.0);
    chip.Control(kSetBitMode, kBitBangOnClockAndFrame, 1, {}, 0.0);
    chip.Control(kSetBaudRate, request.value, request.index, {}, 0.0);
  }

  // The samples in packets from the chip, status bytes checked and dropped.
  std::vector<std::uint8_t> Samples(const std::vector<std::uint8_t>& packets) const {
    const std::size_t packet = chip.Model().packetBytes;
    std::vector<std::uint8_t> samples;
    for (std::size_t at = 0; at < packets.size(); at += packet) {
      EXPECT_EQ(packets[at], EmulatedChip::kModemStatus[0]);
      EXPECT_EQ(packets[at + 1], EmulatedChip::kModemStatus[1]);
      const auto end = packets.begin() + static_cast<long>(std::min(packets.size(), at + packet));
      samples.insert(samples.end(), packets.begin() + static_cast<long>(at) + 2, end);
    }
    return samples;
  }
};

// With reads waiting, each chip delivers a sample per tick of the clock its
// documents give for the request: full packets at fast rates, short ones at
// the latency timer at slow ones.
TEST(EmulatedChipModel, DeliversOneSamplePerTickOfItsDocumentedClock) {
  for (const Clocked& request : kClocks) {
    SCOPED_TRACE(std::string(request.chip) + " index " + std::to_string(request.index));
    Chip c(request);
    EXPECT_DOUBLE_EQ(c.chip.ByteRate(), request.bytesPerSecond);
    std::size_t data = 0;
    std::uint64_t id = 0;
    for (double now = 0.0; now < 0.5; now += 0.001) {
      c.chip.QueueIn(++id, 1u << 15, now);
      for (const Finished& f : c.chip.Advance(now + 0.001)) data += c.Samples(f.data).size();
      Finished rest;
      if (c.chip.Cancel(id, rest, now)) data += c.Samples(rest.data).size();
    }
    const double expected = 0.5 * request.bytesPerSecond;
    EXPECT_NEAR(static_cast<double>(data), expected, 510 + 0.003 * expected);
    EXPECT_EQ(c.chip.LostSamples(), 0u);
  }
}

// A request for another port of a multi-port chip leaves port A's clock as
// it was.
TEST(EmulatedChipModel, AnotherPortsBaudRateLeavesPortAAlone) {
  const struct {
    const char* chip;
    std::uint16_t index;
  } cases[] = {{"ft2232h", 0x0002}, {"ft4232h", 0x0004}, {"ft4232h", 0x0000}, {"ft232h", 0x0002}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    EmulatedChip other(Model(c.chip), {ftd2xx::SignalShape::kDc, 50, 0.0}, 0, 1);
    other.Control(kSetBaudRate, 0x4227, 0x0001, {}, 0.0);
    ASSERT_EQ(other.Control(kSetBaudRate, 0x0084, c.index, {}, 0.0), 0);
    EXPECT_DOUBLE_EQ(other.ByteRate(), 60e6 / 551.5);
  }
}

// Chips whose bit-bang clock no document gives refuse bit-bang mode rather
// than run at a made-up rate; their descriptors are still theirs.
TEST(EmulatedChipModel, ChipsWithoutADocumentedClockRefuseBitBang) {
  const struct {
    const char* chip;
    std::uint16_t productId;
    std::uint16_t bcdDevice;
  } cases[] = {{"ft232bm", 0x6001, 0x0400}, {"ft2232c", 0x6010, 0x0500}, {"ftx", 0x6015, 0x1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chip);
    EmulatedChip chip(Model(c.chip), {ftd2xx::SignalShape::kDc, 50, 0.0}, 0, 1);
    EXPECT_EQ(chip.Model().productId, c.productId);
    EXPECT_EQ(chip.Model().bcdDevice, c.bcdDevice);
    EXPECT_EQ(chip.Control(kSetBaudRate, 0xC1B9, 0x0000, {}, 0.0), 0);
    EXPECT_EQ(chip.Control(kSetBitMode, kBitBangOnClockAndFrame, 1, {}, 0.0), -1);
    EXPECT_EQ(chip.Control(kSetBitMode, 0x0000, 1, {}, 0.0), 0);
  }
  EXPECT_EQ(usbemu::ChipModelNamed("ft245x"), nullptr);
}

// With no read waiting, a chip keeps what its receive buffer holds and loses
// the rest; a read then gets the full packets at once, the rest waiting for
// the next.
TEST(EmulatedChipModel, KeepsOnlyItsReceiveBufferForAHostThatDoesNotRead) {
  for (const Clocked& request : {kClocks[0], kClocks[2], kClocks[3], kClocks[5]}) {
    SCOPED_TRACE(request.chip);
    Chip c(request);
    EXPECT_TRUE(c.chip.Advance(0.1).empty());
    c.chip.QueueIn(1, 1u << 16, 0.1);
    std::size_t data = 0;
    for (const Finished& f : c.chip.Advance(0.1 + 1e-7)) data += c.Samples(f.data).size();
    Finished rest;
    if (c.chip.Cancel(1, rest, 0.1)) data += c.Samples(rest.data).size();
    const std::size_t buffer = c.chip.Model().receiveBuffer;
    const std::size_t perPacket = c.chip.Model().packetBytes - 2;
    EXPECT_EQ(data, buffer / perPacket * perPacket);
    // Every tick of the 0.1 s sampled the pins: what did not fit is lost.
    EXPECT_NEAR(static_cast<double>(c.chip.LostSamples() + buffer), 0.1 * request.bytesPerSecond,
                1.0);
  }
}

// A write is clocked out byte by byte: the OUT transfer is done once its
// last bytes are in the transmit buffer, and every written byte is sampled.
TEST(EmulatedChipModel, ClocksAWriteOutAndSamplesEachByte) {
  for (const Clocked& request : {kClocks[0], kClocks[2]}) {
    SCOPED_TRACE(request.chip);
    Chip c(request);
    const std::size_t buffer = c.chip.Model().transmitBuffer;
    std::vector<std::uint8_t> pattern(buffer + 4000, 0x00);
    for (std::size_t i = 0; i < pattern.size(); i += 2) pattern[i] = 0x04;  // clock high
    // A read is always waiting: a short packet ends one, and the next is sent.
    std::uint64_t read = 1;
    c.chip.QueueIn(read, 1u << 20, 0.0);
    c.chip.QueueOut(0, pattern.data(), pattern.size(), 0.0);
    double outDone = -1.0;
    std::vector<std::uint8_t> samples;
    const auto take = [&](const std::vector<std::uint8_t>& packets) {
      const std::vector<std::uint8_t> more = c.Samples(packets);
      samples.insert(samples.end(), more.begin(), more.end());
    };
    for (double now = 0.0; now < 0.12; now += 0.0005) {
      for (const Finished& f : c.chip.Advance(now)) {
        if (f.id == 0) {
          outDone = now;
        } else {
          take(f.data);
          c.chip.QueueIn(++read, 1u << 20, now);
        }
      }
    }
    Finished rest;
    ASSERT_TRUE(c.chip.Cancel(read, rest, 0.12));
    take(rest.data);
    EXPECT_NEAR(outDone, 4000.0 / request.bytesPerSecond, 0.001);
    // The clock line's level in the samples follows the written bytes.
    std::size_t clocked = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
      clocked += (samples[i] & 0x04) != 0 && (samples[i + 1] & 0x04) == 0;
    }
    EXPECT_EQ(clocked, pattern.size() / 2);
  }
}

}  // namespace
