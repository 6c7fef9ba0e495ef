#include "usbemu/ChipModels.h"

namespace usbemu {

namespace {

// The baud divisor of FTDI's AN232B-05 and AN_120: n in bits 0-13 of the
// request's value, a sub-integer from a 3-bit code whose low two bits are
// value bits 14-15 (the third comes from the index, where each chip keeps
// it). n = 0 and n = 1 without a sub-integer divide by 1 and by 1.5.
double Divisor(std::uint16_t value, unsigned codeBit2) {
  static constexpr double kSubInteger[8] = {0.0, 0.5, 0.25, 0.125, 0.375, 0.625, 0.75, 0.875};
  const unsigned n = value & 0x3FFFu;
  const unsigned code = (value >> 14) | ((codeBit2 & 1u) << 2);
  if (code == 0 && n == 0) return 1.0;
  if (code == 0 && n == 1) return 1.5;
  return n + kSubInteger[code];
}

// FT232R: the baud generator's 3 MHz over the divisor, whose code bit 2 is
// bit 0 of the index; in asynchronous bit-bang mode the port is clocked at 16
// times that baud rate (AN_232R-01, "Asynchronous Bit Bang Mode").
double Ft232rByteRate(std::uint16_t value, std::uint16_t index) {
  return 16.0 * 3e6 / Divisor(value, index & 1u);
}

// FT2232H, FT4232H and FT232H: the port number in the index's low byte, the
// divisor's code bit 2 in index bit 8 and its "divide by 10" bit (bit 17,
// 12 MHz serial baud base instead of 3 MHz) in index bit 9. In asynchronous
// bit-bang mode the port is clocked at 120 MHz / 2 over the divisor, whatever
// bit 17 says (sigrok's ftdi-la driver, measured on FT2232H chips).
double HighSpeedByteRate(std::uint16_t value, std::uint16_t index) {
  return 120e6 / 2.0 / Divisor(value, (index >> 8) & 1u);
}

double MultiPortHighSpeedByteRate(std::uint16_t value, std::uint16_t index) {
  // Port A is 1; the others' clocks are their own.
  return (index & 0xFFu) == 1 ? HighSpeedByteRate(value, index) : 0.0;
}

double Ft232hByteRate(std::uint16_t value, std::uint16_t index) {
  // Its one port answers to 0 as well as to 1.
  return (index & 0xFFu) <= 1 ? HighSpeedByteRate(value, index) : 0.0;
}

// Buffer sizes from the data sheets' feature lists (FT232BM/FT2232C: 384
// bytes towards the host, 128 from it; FT232R: 256 and 128; FT-X: 512 each;
// FT232H 1 KiB, FT4232H 2 KiB and FT2232H 4 KiB each way per port).
constexpr ChipModel kModels[] = {
    {"ft232r", 0x6001, 0x0600, 1, 128, 256, 64, &Ft232rByteRate},
    {"ft232bm", 0x6001, 0x0400, 1, 128, 384, 64, nullptr},
    {"ft2232c", 0x6010, 0x0500, 2, 128, 384, 64, nullptr},
    {"ft2232h", 0x6010, 0x0700, 2, 4096, 4096, 512, &MultiPortHighSpeedByteRate},
    {"ft4232h", 0x6011, 0x0800, 4, 2048, 2048, 512, &MultiPortHighSpeedByteRate},
    {"ft232h", 0x6014, 0x0900, 1, 1024, 1024, 512, &Ft232hByteRate},
    {"ftx", 0x6015, 0x1000, 1, 512, 512, 64, nullptr},
};

}  // namespace

const ChipModel* ChipModelNamed(std::string_view option) {
  for (const ChipModel& model : kModels) {
    if (option == model.option) return &model;
  }
  return nullptr;
}

const ChipModel& DefaultChipModel() {
  return kModels[0];
}

}  // namespace usbemu
