#pragma once
// The whole frame taken away: every decoded sample, not only the points on
// screen, as CSV for a spreadsheet or as a WAV file (32-bit float volts) for
// audio and signal tools (Audacity, sox, PulseView).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace measure {

// The header "sample,time_s,volts,on_screen", then one row per decoded
// sample: its index, its time (0 at the first sample, to 9 significant
// digits, so every sample's differs), its volts through the divider and 1
// when the trace shows it (samples[screenStart] and the kScreenPoints - 1
// after it), else 0. Lines end with "\n", numbers have a dot whatever the
// locale.
std::string FrameCsv(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                     std::size_t screenStart, double secondsPerSample, std::int32_t dividerFactor);

// The sample rate a WAV file states for samples `secondsPerSample` apart: a
// whole number per second, the nearest (3200 at "10ms", 10667 at "3ms").
int WavSampleRate(double secondsPerSample);

// The decoded samples as a mono WAV file of 32-bit float volts through the
// divider, at WavSampleRate, made by libsndfile. Empty, with libsndfile's
// reason in `error`, when it cannot be made.
std::vector<std::uint8_t> FrameWav(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                                   double secondsPerSample, std::int32_t dividerFactor,
                                   std::string& error);

}  // namespace measure
