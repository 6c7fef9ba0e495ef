// The frame decoder over arbitrary reads, against the plain byte rules.
// Input: four bytes of zero adjustment, then the pin states.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "support/ReferenceDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::int32_t zeroAdjust = 0;
  std::memcpy(&zeroAdjust, data, sizeof zeroAdjust);
  const std::vector<std::uint8_t> pins(data + 4, data + size);

  acquisition::Samples samples;
  samples.fill(0xA5);  // what an earlier cycle left
  const std::size_t stored =
      acquisition::DecodePinStates(pins.data(), pins.size(), zeroAdjust, samples);
  const auto expected = test_support::ReferenceDecode(pins, zeroAdjust);

  if (stored != expected.size()) std::abort();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint8_t want = i < stored ? expected[i] : (i <= 640 ? 0 : 0xA5);
    if (samples[i] != want) std::abort();
  }
  return 0;
}
