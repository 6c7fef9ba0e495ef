#pragma once
// What a bench user reads off a scope frame: levels in volts (the readout's
// scale, with the input divider) and the timing of the signal. Pure
// functions, cheap enough for every frame drawn; the window, --measure, the
// trace's export and the publisher all take their numbers from here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace measure {

// The points a trace puts on screen.
inline constexpr std::size_t kScreenPoints = 320;

// A sample in volts: 127 is 0 V, 255 counts span 2.5 V, a higher voltage
// gives a smaller sample; times the input divider's factor.
double SampleVolts(std::uint8_t sample, std::int32_t dividerFactor);

// A recorder row's value (127 less a mean of samples), or a mean of such
// values, in volts: value x 2.5 / 255 x the input divider's factor.
double RowVolts(double value, std::int32_t dividerFactor);

// The time between two samples at the baud rate of a time base: one sample
// per 34-byte frame of the clock pattern, 4 bytes per baud; that is the time
// base x 10 divisions / 320 points (27200 baud: 10 ms/div, 312.5 us).
double SecondsPerSample(std::int32_t baudRate);

struct Measurements {
  // Over the points on screen; mean and RMS over the whole periods on
  // screen instead when the period is known and at least one fits.
  double meanVolts = 0;
  double minVolts = 0;
  double maxVolts = 0;
  double peakToPeakVolts = 0;
  double rmsVolts = 0;  // DC included
  // Mean and RMS were taken over whole periods rather than the screen.
  bool overWholePeriods = false;
  // A point on screen sits at one of the converter's end codes: the signal
  // went beyond what the converter reads, so the levels are limits.
  bool clipped = false;
  // From the crossings of the mid level over the frame; unknown ("—") when
  // the signal is too small, the frame holds too few crossings, or the
  // crossings do not agree closely enough to trust the figure.
  std::optional<double> frequencyHz;
  std::optional<double> periodSeconds;
  std::optional<double> dutyPercent;
};

// Measures a frame. `samples` are the frame's sample entries, of which the
// first `decodedCount` were decoded from it, and `start` is the trace's start
// index: the points on screen are samples[start] onwards (kScreenPoints of
// them, fewer where the entries end). The timing is read from samples[start]
// to the last decoded one, and so is the mid level it is read at (halfway
// between their minimum and maximum): level and crossings come from the same
// samples. A crossing counts once the signal has gone from one side of the
// mid level to the other by the hysteresis (10 % of peak-to-peak, at least
// 2 counts either side, so the converter's noise of a count or so makes
// none); its time is where a line fitted through the samples of its
// transition passes the mid level. Period and duty come from a fit of all
// crossings to a regular train, and are given only when the crossings agree
// well enough that the frequency is within about 1 % and the duty cycle
// within 3 points. `zeroAdjust` is the adjustment the samples were decoded
// with, so the converter's end codes are recognised in them.
Measurements Measure(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                     std::size_t start, double secondsPerSample, std::int32_t dividerFactor,
                     std::int32_t zeroAdjust = 0);

// Whether a sample decoded with `zeroAdjust` came from one of the converter's
// end codes (0 or 255), where a signal beyond its range is clipped.
bool AtEndCode(std::uint8_t sample, std::int32_t zeroAdjust);
// Whether any of `samples` did.
bool AnyAtEndCode(std::span<const std::uint8_t> samples, std::int32_t zeroAdjust);

// A number as other programs read it: shortest round-trip form with at most
// 6 significant digits, a dot as decimal separator, whatever the locale.
std::string NumberText(double value);

// The trace on screen as CSV: the header "time_s,volts", then one row per
// point, time 0 at the first point, lines ended by "\n".
std::string TraceCsv(std::span<const std::uint8_t> screenSamples, double secondsPerSample,
                     std::int32_t dividerFactor);

// One frame's measurements as --measure writes them: a CSV header and row
// (an empty field when unknown), or one JSON object (null when unknown),
// each without its line end; the last field says whether the converter
// clipped (0 or 1, false or true).
std::string MeasurementsCsvHeader();
std::string MeasurementsCsvRow(std::uint64_t frame, const Measurements& values);
std::string MeasurementsJson(std::uint64_t frame, const Measurements& values);

}  // namespace measure
