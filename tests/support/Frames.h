#pragma once
// Read streams built from chosen sample values.

#include <cstdint>
#include <vector>

namespace test_support {

// A read stream from its first byte on whose frames decode to `codes`: each
// frame is a marker and 16 clocked bits (four zeros, the code, four zeros),
// and a last marker closes the last frame.
inline std::vector<std::uint8_t> FramesOf(const std::vector<std::uint8_t>& codes) {
  std::vector<std::uint8_t> stream;
  for (std::uint8_t code : codes) {
    stream.push_back(0x20);  // marker
    for (int bit = 0; bit < 16; ++bit) {
      const bool one = bit >= 4 && bit < 12 && ((code >> (11 - bit)) & 1);
      stream.push_back(one ? 0x0C : 0x04);  // clock high, with the data bit
      stream.push_back(0x00);               // clock low
    }
  }
  stream.push_back(0x20);
  return stream;
}

}  // namespace test_support
