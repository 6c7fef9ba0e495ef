#include "acquisition/AdcFrames.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "device/ConverterPins.h"

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#define TARVIX_SSE2_DECODER 1
#endif

namespace acquisition {

namespace {

constexpr std::uint8_t kClockBit = port::kClockPin;
constexpr std::uint8_t kDataBit = port::kDataPin;
constexpr std::uint8_t kMarkerBit = port::kMarkerPin;
constexpr std::size_t kLastFrameStart = 32000;
constexpr std::size_t kClearedSamples = 641;

// The weight of a data bit clocked as the bit-th of its frame: 0x8000 shifted
// right by (bit mod 32), which is 0 for bits 16 to 31 of each 32.
inline std::uint32_t BitWeight(std::uint32_t bit) {
  return (0x80000000u >> (bit & 31u)) >> 16;
}

// Carries the decoding state of one cycle from frame to frame.
struct FrameDecoder {
  explicit FrameDecoder(Samples& out, std::int32_t zeroAdjust)
      : samples(out), zero(static_cast<std::uint8_t>(zeroAdjust)) {}

  Samples& samples;
  std::uint32_t bitIndex = 0;
  std::uint32_t accumulator = 0;
  std::size_t storeIndex = 0;
  std::uint8_t zero = 0;

  bool Full() const { return storeIndex >= kSampleCount; }

  // A marker ends the frame: it stores a sample after at least 16 clocked bits.
  void Marker() {
    if (bitIndex > 15) {
      samples[storeIndex++] = static_cast<std::uint8_t>((accumulator >> 4) - zero);
    }
    bitIndex = 0;
    accumulator = 0;
  }

  void Byte(std::uint8_t b) {
    if (b & kMarkerBit) {
      Marker();
    } else if (b & kClockBit) {
      if (b & kDataBit) accumulator += BitWeight(bitIndex);
      ++bitIndex;
    }
  }
};

#ifdef TARVIX_SSE2_DECODER

// Bit i of each mask stands for byte i of 32 consecutive bytes.
struct WindowMasks {
  std::uint32_t marker;  // bit 5 set
  std::uint32_t clock;   // bit 2 set
  std::uint32_t data;    // bit 3 set
};

inline std::uint32_t MaskOf(__m128i low, __m128i high, int shift) {
  // Shifting 16-bit lanes moves the wanted bit of every byte to its bit 7;
  // what crosses from a low byte lands in the high byte's low bits, unseen.
  const auto lo = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(low, shift)));
  const auto hi = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_slli_epi16(high, shift)));
  return lo | (hi << 16);
}

inline WindowMasks MaskWindow(const std::uint8_t* p) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  return {MaskOf(low, high, 2), MaskOf(low, high, 5), MaskOf(low, high, 4)};
}

// True when none of the 16 bytes at p is a marker or a clocked bit.
inline bool Inert16(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i roles = _mm_and_si128(v, _mm_set1_epi8(kMarkerBit | kClockBit));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(roles, _mm_setzero_si128())) == 0xFFFF;
}

// The 8 bits at the even positions 8 to 22 of `data`, the first one most
// significant: clocked bits 5 to 12 of a frame whose clock alternates.
inline std::uint8_t SampleBits(std::uint32_t data) {
  static constexpr auto kReversed = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
      unsigned r = 0;
      for (unsigned bit = 0; bit < 8; ++bit) r |= ((v >> bit) & 1u) << (7 - bit);
      table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
  }();
  std::uint32_t x = (data >> 8) & 0x5555u;
  x = (x | (x >> 1)) & 0x3333u;
  x = (x | (x >> 2)) & 0x0F0Fu;
  x = (x | (x >> 4)) & 0x00FFu;
  return kReversed[x];
}

#endif  // TARVIX_SSE2_DECODER

}  // namespace

void FillClockPattern(std::span<std::uint8_t> outBuffer) {
  std::uint8_t* out = outBuffer.data();
  for (std::size_t start = 0; start <= kLastFrameStart; start += kFrameBytes) {
    out[start] = 0xFF;
    out[start + 1] = 0xFF;
    for (std::size_t k = 0; k < 16; ++k) {
      out[start + 2 + 2 * k] = 0xEF;
      out[start + 3 + 2 * k] = 0xEB;
    }
  }
}

std::size_t DecodePinStates(const std::uint8_t* pinStates, std::size_t count,
                            std::int32_t zeroAdjust, Samples& samples) {
  std::memset(samples.data(), 0, kClearedSamples);
  FrameDecoder decoder(samples, zeroAdjust);
  std::size_t pos = 0;
#ifdef TARVIX_SSE2_DECODER
  // The chip returns frames of the clock pattern: 16 clocked bytes at every
  // other position closed by a marker 32 bytes after the frame's first byte.
  // Such a frame is decoded at once; anything else goes byte by byte, and
  // stretches without markers or clocked bits are skipped 16 bytes at a time.
  while (pos + 33 <= count && !decoder.Full()) {
    if (decoder.bitIndex == 0 && !(pinStates[pos] & kMarkerBit) &&
        (pinStates[pos + 32] & kMarkerBit)) {
      const WindowMasks window = MaskWindow(pinStates + pos);
      if (window.marker == 0 && window.clock == 0x55555555u) {
        samples[decoder.storeIndex++] =
            static_cast<std::uint8_t>(SampleBits(window.data) - decoder.zero);
        pos += 33;
        continue;
      }
    }
    if (Inert16(pinStates + pos)) {
      pos += 16;
      continue;
    }
    decoder.Byte(pinStates[pos++]);
  }
#endif
  for (; pos < count && !decoder.Full(); ++pos) decoder.Byte(pinStates[pos]);
  return decoder.storeIndex;
}

std::int32_t RecorderReadBytes(std::int32_t baudRate) {
  constexpr std::int32_t kFullCycleLead = kPinStateReadBytes - kPatternWriteBytes;
  const auto lead =
      std::max(static_cast<std::int32_t>(device::ReadChunkBytes(baudRate)), kFullCycleLead);
  return kRecorderPatternBytes + lead;
}

namespace {

CycleOutcome RunCycle(device::Session& session, std::int32_t zeroAdjust, Samples& samples,
                      const device::Session::AbandonCheck& abandoned, std::int32_t writeBytes,
                      std::int32_t readBytes) {
  CycleOutcome outcome;
  const auto note = [&outcome](FT_STATUS status) {
    if (outcome.failure == FT_OK) outcome.failure = status;
  };
  note(session.PurgeDeviceIn());
  note(session.PurgeDeviceOut());
  session.WriteDeviceBuffer(writeBytes);
  note(session.LastIoStatus());
  outcome.pinStatesRead = session.ReadDeviceBuffer(readBytes, abandoned);
  note(session.LastIoStatus());
  if (abandoned && abandoned()) {
    outcome.abandoned = true;
    return outcome;
  }
  outcome.decodedCount = DecodePinStates(session.InBuffer().data(),
                                         static_cast<std::size_t>(readBytes), zeroAdjust, samples);
  return outcome;
}

}  // namespace

CycleOutcome AcquireSamples(device::Session& session, std::int32_t zeroAdjust, Samples& samples,
                            const device::Session::AbandonCheck& abandoned, CycleLength length) {
  if (length == CycleLength::kRecorder) {
    const CycleOutcome outcome =
        RunCycle(session, zeroAdjust, samples, abandoned, kRecorderPatternBytes,
                 RecorderReadBytes(session.BaudRate()));
    if (outcome.abandoned || outcome.failure != FT_OK ||
        outcome.decodedCount >= kRecorderSamplesNeeded) {
      return outcome;
    }
  }
  return RunCycle(session, zeroAdjust, samples, abandoned, kPatternWriteBytes, kPinStateReadBytes);
}

}  // namespace acquisition
