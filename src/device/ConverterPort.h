#pragma once
// The serial converter wired to an FT2xx chip's 8-bit port in bit-bang mode,
// pin by pin: what the pins read when the chip drives a byte onto its outputs.
// The simulated instrument and the emulated chip of the tests both put it
// behind their pins.
//
// - The converter starts a frame, and samples the signal, when the frame line
//   (bit 4) goes high; while the line is low each rising edge of the clock
//   (bit 2) shifts out the next of the frame's 16 bits on bit 3: four zeros,
//   the 8-bit code MSB first, four zeros. Bit 5 echoes the frame line.
// - Pins that are not outputs read 1 (pull-ups); until outputs are set no pin
//   is driven and the frame line floats high.

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "device/Signal.h"

namespace ftd2xx {

class ConverterPort {
 public:
  // The converter's 16-bit frame; bits 5 to 12 (counted from 1) carry the code.
  static constexpr std::uint32_t kFrameBits = 16;
  static constexpr std::uint32_t kFirstCodeBit = 5;
  static constexpr std::uint32_t kLastCodeBit = 12;

  // Everything that decides the next pin states, but the codes of past frames.
  struct State {
    std::uint8_t outputMask = 0;  // pins driven from the written bytes
    std::uint8_t latch = 0;       // the byte driven last
    bool frameLine = true;        // undriven at power-up: pulled up, converter idle
    bool shiftClock = false;
    std::uint32_t bitIndex = 0;  // bits shifted out in the current frame
    std::uint8_t code = 0;
    bool dataBit = false;
  };

  // Each frame's code gets a uniform random error of -noiseCounts..+noiseCounts.
  ConverterPort(const SignalOptions& signal, int noiseCounts, std::uint32_t seed);

  // Power-up: nothing driven, the converter idle; the codes are kept.
  void Reset();
  // The pins driven from now on (0: none, as outside bit-bang mode).
  void SetOutputMask(std::uint8_t mask);

  // Drives `latch` onto the outputs at `seconds` (device time) and returns the
  // pin states sampled then.
  std::uint8_t Drive(std::uint8_t latch, double seconds);
  // The pin states while nothing changes.
  std::uint8_t IdlePins() const;

  // Starts a frame as a rising frame line does, sampling the signal at `seconds`.
  void StartFrame(double seconds);
  // Which code bit (0 least significant) the data pin carries now, or -1.
  int ShownCodeBit() const;

  const State& state() const { return state_; }
  // Puts the port into `state`, keeping the codes of past frames.
  void Restore(const State& state) { state_ = state; }

  // The codes of the frames started since the last ClearCodes, in order.
  std::span<const std::uint8_t> Codes() const { return codes_; }
  void ClearCodes() { codes_.clear(); }

 private:
  bool Level(std::uint8_t pin) const;
  long Noise();

  const SignalOptions signal_;
  const int noiseCounts_;
  std::mt19937 random_;
  State state_;
  std::vector<std::uint8_t> codes_;
};

}  // namespace ftd2xx
