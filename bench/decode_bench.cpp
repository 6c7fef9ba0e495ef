// Decoding one read of pin states against a plain byte-summing pass over the
// same buffer: the decoder should stay within a few times the summing pass.

#include <benchmark/benchmark.h>

#include <vector>

#include "support/SimulatedSession.h"
#include "acquisition/AdcFrames.h"

namespace {

// What the simulated converter returns for the clock pattern while its
// default 50 Hz sine is on the input.
std::vector<std::uint8_t> RealisticReadStream() {
  SimulatedSession simulated;
  acquisition::Samples samples{};
  acquisition::AcquireSamples(simulated.session, 0, samples);
  const auto in = simulated.session.InBuffer();
  return {in.begin(), in.begin() + acquisition::kPinStateReadBytes};
}

void BM_DecodeRead(benchmark::State& state) {
  const auto stream = RealisticReadStream();
  acquisition::Samples samples{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        acquisition::DecodePinStates(stream.data(), stream.size(), 0, samples));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

void BM_SumBytes(benchmark::State& state) {
  const auto stream = RealisticReadStream();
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
