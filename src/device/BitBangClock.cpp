#include "device/BitBangClock.h"

#include "device/Ftd2xx.h"

namespace ftd2xx {

namespace {

// The chips code the eighths of their divisor out of order.
constexpr std::uint32_t kCodeOfEighths[8] = {0, 3, 2, 4, 1, 5, 6, 7};
constexpr std::uint32_t kEighthsOfCode[8] = {0, 4, 2, 1, 3, 5, 6, 7};

// The largest divisor the 17 bits hold: 16383 7/8.
constexpr std::uint64_t kMaxEighths = 0x1FFFF;

}  // namespace

std::uint32_t BaudDivisor::Eighths() const {
  const std::uint32_t whole = encoded & 0x3FFF;
  const std::uint32_t eighths = kEighthsOfCode[(encoded >> 14) & 7];
  // 0 and 1 are the chips' special cases: divide by 1 and by 1.5.
  if (whole == 0 && eighths == 0) return 8;
  if (whole == 1 && eighths == 0) return 12;
  return whole * 8 + eighths;
}

std::optional<BaudDivisor> BitBangDivisorFor(const BitBangClock& clock, std::uint32_t baudRate) {
  if (baudRate < clock.minBaudRate || baudRate > kMaxBitBangBaudRate) return std::nullopt;
  // n + k/8 = clock / (4 R), in eighths, rounded to the nearest.
  const std::uint64_t perSecond = std::uint64_t{kBitBangBytesPerBaud} * baudRate;
  const std::uint64_t eighths =
      (2 * 8 * std::uint64_t{clock.byteClockHz} + perSecond) / (2 * perSecond);
  if (eighths > kMaxEighths || eighths < 16) return std::nullopt;
  return BaudDivisor{
      static_cast<std::uint32_t>((eighths >> 3) | (kCodeOfEighths[eighths & 7] << 14))};
}

double BitBangByteRate(const BitBangClock& clock, BaudDivisor divisor) {
  return static_cast<double>(clock.byteClockHz) * 8.0 / static_cast<double>(divisor.Eighths());
}

BaudRateRequest RequestFor(const BitBangClock& clock, BaudDivisor divisor, int port) {
  const auto value = static_cast<std::uint16_t>(divisor.encoded & 0xFFFF);
  const auto high = static_cast<std::uint16_t>(divisor.encoded >> 16);
  if (!clock.portInIndex) return {value, high};
  return {value, static_cast<std::uint16_t>((high << 8) | (port & 0xFF))};
}

BaudDivisor DivisorFromRequest(const BitBangClock& clock, BaudRateRequest request) {
  const std::uint32_t high = clock.portInIndex ? (request.index >> 8) & 1 : request.index & 1;
  return BaudDivisor{request.value | (high << 16)};
}

}  // namespace ftd2xx
