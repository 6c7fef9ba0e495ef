// Decoding one read of pin states against a plain byte-summing pass over the
// same buffer: the decoder should stay within a few times the summing pass.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "device/D2XXUnit.h"

namespace {

// The pin states the converter returns for the clock pattern while a 50 Hz
// sine is on the input, the read starting a few bytes into the first frame.
const std::vector<std::uint8_t>& RealisticReadStream() {
  static const std::vector<std::uint8_t> stream = [] {
    std::memset(d2xx::OutBuffer, 0, sizeof d2xx::OutBuffer);
    acquisition::FillClockPattern();
    constexpr int kReadOffset = 5;
    std::vector<std::uint8_t> s(acquisition::kPinStateReadBytes, 0xC3);
    std::uint16_t word = 0;
    int clocked = 0;
    for (int i = 0; i < acquisition::kPinStateReadBytes; ++i) {
      const int sent = i + kReadOffset;
      const std::uint8_t pins = sent < acquisition::kPatternWriteBytes ? d2xx::OutBuffer[sent] : 0;
      const bool frame = pins & 0x10, clock = pins & 0x04;
      if (frame) {
        const double t = (sent / 34) * 34.0 / 108800.0;
        const auto code =
            static_cast<std::uint8_t>(std::lround(127 - 102 * std::sin(2 * M_PI * 50 * t)));
        word = static_cast<std::uint16_t>(code << 4);
        clocked = 0;
      }
      bool data = false;
      if (!frame && clock) data = (word >> (15 - clocked++)) & 1;
      s[i] =
          static_cast<std::uint8_t>(0xC3 | (pins & 0x14) | (frame ? 0x20 : 0) | (data ? 0x08 : 0));
    }
    return s;
  }();
  return stream;
}

void BM_DecodeRead(benchmark::State& state) {
  const auto& stream = RealisticReadStream();
  for (auto _ : state) {
    acquisition::DecodePinStates(stream.data(), stream.size());
    benchmark::DoNotOptimize(acquisition::Samples);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_SumBytes(benchmark::State& state) {
  const auto& stream = RealisticReadStream();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : stream) sum += b;
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

BENCHMARK(BM_DecodeRead);
BENCHMARK(BM_SumBytes);

}  // namespace

BENCHMARK_MAIN();
