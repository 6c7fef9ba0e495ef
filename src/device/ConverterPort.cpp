#include "device/ConverterPort.h"

#include <algorithm>

#include "device/ConverterPins.h"

namespace ftd2xx {

namespace {

using port::kClockPin;
using port::kDataPin;
using port::kFramePin;
using port::kMarkerPin;

constexpr int kMaxNoiseCounts = 255;

}  // namespace

ConverterPort::ConverterPort(const SignalOptions& signal, int noiseCounts, std::uint32_t seed)
    : signal_(signal), noiseCounts_(std::clamp(noiseCounts, 0, kMaxNoiseCounts)), random_(seed) {}

void ConverterPort::Reset() {
  state_ = State{};
}

void ConverterPort::SetOutputMask(std::uint8_t mask) {
  state_.outputMask = mask;
}

bool ConverterPort::Level(std::uint8_t pin) const {
  return (state_.outputMask & pin) ? (state_.latch & pin) != 0 : true;
}

std::uint8_t ConverterPort::Drive(std::uint8_t latch, double seconds) {
  State& s = state_;
  s.latch = latch;
  const bool frame = Level(kFramePin);
  if (frame && !s.frameLine) StartFrame(seconds);
  s.frameLine = frame;
  // The converter is selected while the frame line is low; it shifts the
  // next bit out on each rising clock edge, holding it until the next edge.
  const bool shift = Level(kClockPin) && !frame;
  if (shift && !s.shiftClock) {
    if (s.bitIndex <= kFrameBits) ++s.bitIndex;
    const std::uint32_t bit = s.bitIndex;
    s.dataBit =
        bit >= kFirstCodeBit && bit <= kLastCodeBit && ((s.code >> (kLastCodeBit - bit)) & 1u) != 0;
  }
  s.shiftClock = shift;
  if (frame) s.dataBit = false;
  return IdlePins();
}

// Outputs as driven, the converter's data and frame echo on bits 3 and 5, the
// other inputs pulled up.
std::uint8_t ConverterPort::IdlePins() const {
  const State& s = state_;
  const auto inputs = static_cast<std::uint8_t>(~s.outputMask);
  const auto echo =
      static_cast<std::uint8_t>((s.dataBit ? kDataPin : 0) | (s.frameLine ? kMarkerPin : 0));
  const auto pins = static_cast<std::uint8_t>((s.latch & s.outputMask) | inputs);
  return static_cast<std::uint8_t>((pins & ~(inputs & (kDataPin | kMarkerPin))) | (echo & inputs));
}

void ConverterPort::StartFrame(double seconds) {
  const long code = UnclampedCode(SignalVolts(signal_, seconds)) + Noise();
  state_.code = ClampCode(code);
  state_.bitIndex = 0;
  state_.dataBit = false;
  codes_.push_back(state_.code);
}

int ConverterPort::ShownCodeBit() const {
  const std::uint32_t bit = state_.bitIndex;
  if (state_.frameLine || bit < kFirstCodeBit || bit > kLastCodeBit) return -1;
  return static_cast<int>(kLastCodeBit - bit);
}

long ConverterPort::Noise() {
  if (noiseCounts_ == 0) return 0;
  const auto span = static_cast<std::uint32_t>(2 * noiseCounts_ + 1);
  return static_cast<long>(random_() % span) - noiseCounts_;
}

}  // namespace ftd2xx
