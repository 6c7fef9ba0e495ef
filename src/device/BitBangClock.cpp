#include "device/BitBangClock.h"

namespace ftd2xx {

namespace {

// The chip codes the eighths of its divisor out of order.
constexpr std::uint32_t kCodeOfEighths[8] = {0, 3, 2, 4, 1, 5, 6, 7};
constexpr std::uint32_t kEighthsOfCode[8] = {0, 4, 2, 1, 3, 5, 6, 7};

constexpr std::uint64_t kBaseClockHz = 3'000'000;
constexpr double kBitBangClocksPerBaud = 16.0;

}  // namespace

std::uint32_t BaudDivisor::Eighths() const {
  const std::uint32_t whole = encoded & 0x3FFF;
  const std::uint32_t eighths = kEighthsOfCode[(encoded >> 14) & 7];
  // 0 and 1 are the chip's special cases: 3 MBaud and 2 MBaud.
  if (whole == 0 && eighths == 0) return 8;
  if (whole == 1 && eighths == 0) return 12;
  return whole * 8 + eighths;
}

std::optional<BaudDivisor> BitBangDivisorFor(std::uint32_t baudRate) {
  if (baudRate < kMinBitBangBaudRate || baudRate > kMaxBitBangBaudRate) return std::nullopt;
  // n + k/8 = 3 MHz / (R / 4), in eighths, rounded to the nearest.
  const std::uint64_t eighths = (2 * 4 * 8 * kBaseClockHz + baudRate) / (2ull * baudRate);
  return BaudDivisor{
      static_cast<std::uint32_t>((eighths >> 3) | (kCodeOfEighths[eighths & 7] << 14))};
}

BaudDivisor DivisorFromRequest(std::uint16_t value, std::uint16_t index) {
  return BaudDivisor{value | (static_cast<std::uint32_t>(index & 1) << 16)};
}

double BitBangByteRate(BaudDivisor divisor) {
  return kBitBangClocksPerBaud * static_cast<double>(kBaseClockHz) * 8.0 /
         static_cast<double>(divisor.Eighths());
}

}  // namespace ftd2xx
