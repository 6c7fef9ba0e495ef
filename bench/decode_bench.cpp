// Decoding one read of pin states against a plain byte-summing pass over the
// same buffer: the decoder should stay within a few times the summing pass.

#include <benchmark/benchmark.h>

#include <vector>

#include "acquisition/AdcFrames.h"
#include "device/D2XXUnit.h"
#include "device/SimulatedInstrument.h"

namespace {

// What the simulated converter returns for the clock pattern while its
// default 50 Hz sine is on the input.
const std::vector<std::uint8_t>& RealisticReadStream() {
  static const std::vector<std::uint8_t> stream = [] {
    ftd2xx::SimulatorOptions options;
    options.paced = false;
    ftd2xx::InstallDriver(ftd2xx::MakeSimulatedInstrument(options));
    acquisition::FillClockPattern();
    d2xx::OpenDeviceByDescription("USB <-> Serial");
    d2xx::SetDeviceBitMode(0x14, 1);
    d2xx::SetTimeBase(27200);
    acquisition::AcquireSamples();
    d2xx::CloseDevice();
    return std::vector<std::uint8_t>(d2xx::InBuffer,
                                     d2xx::InBuffer + acquisition::kPinStateReadBytes);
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
