#include "measure/Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "acquisition/ScopeMode.h"
#include "measure/Measurements.h"
#include "support/SimulatedSession.h"

namespace {

using measure::Spectrum;
using measure::SpectrumAnalyser;
using measure::SpectrumWindow;

constexpr double kCount = 2.5 / 255;  // one count in volts at 1:1

double Dbv(double rmsVolts) {
  return 20 * std::log10(rmsVolts);
}

std::string NameOf(SpectrumWindow window) {
  return std::string(measure::SpectrumWindowName(window));
}

std::int32_t BaudRateOf(std::string_view caption) {
  for (const auto& timeBase : acquisition::kTimeBases) {
    if (timeBase.caption == caption) return timeBase.baudRate;
  }
  ADD_FAILURE() << caption;
  return 0;
}

// Consecutive full cycles of the simulated instrument (noise included), as
// the scope takes them one after another: each starts at another phase.
struct SimulatedFrame {
  acquisition::Samples samples{};
  std::size_t decodedCount = 0;
};

std::vector<SimulatedFrame> Acquire(const ftd2xx::SignalOptions& signal, std::int32_t baudRate,
                                    std::size_t count) {
  ftd2xx::SimulatorOptions options;
  options.signal = signal;
  SimulatedSession simulated(baudRate, options);
  std::vector<SimulatedFrame> frames(count);
  acquisition::Samples settling{};
  acquisition::AcquireSamples(simulated.session, 0, settling);  // settles the port
  for (SimulatedFrame& frame : frames) {
    frame.decodedCount =
        acquisition::AcquireSamples(simulated.session, 0, frame.samples).decodedCount;
  }
  return frames;
}

// A sine of `amplitude` counts at `cycles` periods over `count` samples,
// quantised as the converter does.
std::vector<std::uint8_t> Sine(double amplitude, double cycles, std::size_t count,
                               double phase = 0.3) {
  std::vector<std::uint8_t> samples(count);
  for (std::size_t n = 0; n < count; ++n) {
    const double angle =
        2 * std::numbers::pi * cycles * static_cast<double>(n) / static_cast<double>(count) + phase;
    samples[n] = static_cast<std::uint8_t>(127 - std::lround(amplitude * std::sin(angle)));
  }
  return samples;
}

// The figures on the simulator: a 113 Hz, 0.7 V sine at "3ms" peaks
// within 0.5 % of 113 Hz whatever the window, within 0.5 dB of its RMS in dBV
// with the flat-top window and within 1.5 dB with Hann; frame after frame.
TEST(Spectrum, ASimulatedSinesPeakIsItsFrequencyAndRms) {
  const double rmsDbv = Dbv(0.7 / std::numbers::sqrt2);  // -6.11 dBV
  const std::int32_t rate = BaudRateOf("3ms");
  SpectrumAnalyser analyser;
  for (const SimulatedFrame& frame : Acquire({ftd2xx::SignalShape::kSine, 113, 0.7}, rate, 10)) {
    ASSERT_GE(frame.decodedCount, 939u);
    for (SpectrumWindow window : measure::kSpectrumWindows) {
      SCOPED_TRACE(NameOf(window));
      const Spectrum& spectrum = analyser.Analyse(frame.samples, frame.decodedCount,
                                                  measure::SecondsPerSample(rate), 1, window);
      ASSERT_EQ(spectrum.levelsDbv.size(),
                measure::SpectrumTransformLength(frame.decodedCount) / 2 + 1);
      EXPECT_NEAR(spectrum.sampleRateHz / 2, 5333.3, 0.1) << "the bins reach half the rate";
      ASSERT_TRUE(spectrum.peak.has_value());
      EXPECT_NEAR(spectrum.peak->frequencyHz, 113, 0.005 * 113);
      if (window == SpectrumWindow::kFlatTop) {
        EXPECT_NEAR(spectrum.peak->levelDbv, rmsDbv, 0.5);
      }
      if (window == SpectrumWindow::kHann) {
        EXPECT_NEAR(spectrum.peak->levelDbv, rmsDbv, 1.5);
      }
      EXPECT_EQ(spectrum.peak->levelDbv, spectrum.levelsDbv[spectrum.peak->bin]);
    }
  }
}

// With the flat-top window a 200 Hz square wave's third and fifth harmonics
// stand at 600 and 1000 Hz, 1/3 and 1/5 of the fundamental: -9.54 and
// -13.98 dB. (At "3ms": the converter samples without a filter before it,
// and at "10ms" the 11th harmonic, 2200 Hz, folds back onto 1000 Hz.)
TEST(Spectrum, ASquareWavesHarmonicsStandWhereTheyBelong) {
  const std::int32_t rate = BaudRateOf("3ms");
  SpectrumAnalyser analyser;
  for (const SimulatedFrame& frame : Acquire({ftd2xx::SignalShape::kSquare, 200, 0.5}, rate, 3)) {
    const Spectrum& spectrum =
        analyser.Analyse(frame.samples, frame.decodedCount, measure::SecondsPerSample(rate), 1,
                         SpectrumWindow::kFlatTop);
    ASSERT_TRUE(spectrum.peak.has_value());
    EXPECT_NEAR(spectrum.peak->frequencyHz, 200, 1);
    // The fundamental's own level: 4/pi x 0.5 V peak.
    EXPECT_NEAR(spectrum.peak->levelDbv, Dbv(4 / std::numbers::pi * 0.5 / std::numbers::sqrt2),
                0.5);
    // The highest bin within two of a harmonic's frequency.
    const auto near = [&](double hertz) {
      const auto centre = static_cast<std::size_t>(std::lround(hertz / spectrum.binHz));
      double highest = measure::kSpectrumFloorDbv;
      for (std::size_t k = centre - 2; k <= centre + 2; ++k) {
        highest = std::max(highest, spectrum.levelsDbv[k]);
      }
      return highest;
    };
    const double fundamental = near(200);
    EXPECT_NEAR(near(600) - fundamental, -9.54, 1.0);
    EXPECT_NEAR(near(1000) - fundamental, -13.98, 1.0);
    EXPECT_LT(near(400) - fundamental, -30) << "a square wave has no even harmonics";
  }
}

// Windows x amplitudes x where the sine falls between two bins: every window
// reads a sine on a bin at its RMS; half a bin off, each loses what its
// shape says (the flat-top nothing to speak of); the interpolated frequency
// is the sine's wherever it falls.
TEST(Spectrum, EveryWindowReadsTheSameLevelAndFrequency) {
  struct Loss {
    SpectrumWindow window;
    double halfBinDb;      // the level half a bin off, against one on a bin
    double frequencyBins;  // how close the interpolation must come
  };
  const std::vector<Loss> losses = {{SpectrumWindow::kHann, -1.42, 0.01},
                                    {SpectrumWindow::kFlatTop, -0.01, 0.03},
                                    {SpectrumWindow::kRectangular, -3.92, 0.02}};
  // 960 samples need no padding, so the sine stands where it is put
  // between the transform's bins.
  constexpr std::size_t kSamples = 960;
  constexpr double kSecondsPerSample = 0.0003125;
  SpectrumAnalyser analyser;
  for (const Loss& loss : losses) {
    for (double amplitude : {100.0, 30.0}) {
      for (double offset : {0.0, 0.25, 0.5, 0.73}) {
        const double cycles = 40 + offset;
        SCOPED_TRACE(NameOf(loss.window) + " amplitude " + std::to_string(amplitude) + " offset " +
                     std::to_string(offset));
        const std::vector<std::uint8_t> samples = Sine(amplitude, cycles, kSamples);
        const Spectrum& spectrum =
            analyser.Analyse(samples, kSamples, kSecondsPerSample, 1, loss.window);
        ASSERT_TRUE(spectrum.peak.has_value());
        const double rms = Dbv(amplitude * kCount / std::numbers::sqrt2);
        // The loss grows from nothing on a bin to the window's half-bin loss.
        const double distance = std::min(offset, 1 - offset);
        EXPECT_LE(spectrum.peak->levelDbv, rms + 0.1);
        EXPECT_GE(spectrum.peak->levelDbv, rms + loss.halfBinDb - 0.1);
        if (distance == 0) {
          EXPECT_NEAR(spectrum.peak->levelDbv, rms, 0.1);
        }
        if (distance == 0.5) {
          EXPECT_NEAR(spectrum.peak->levelDbv, rms + loss.halfBinDb, 0.15);
        }
        EXPECT_NEAR(spectrum.peak->frequencyHz / spectrum.binHz, cycles, loss.frequencyBins);
        // Padded (941 samples to 960), the frequency is found all the same.
        const std::vector<std::uint8_t> odd = Sine(amplitude, cycles * 941 / 960, 941);
        const Spectrum& padded =
            analyser.Analyse(odd, odd.size(), kSecondsPerSample, 1, loss.window);
        ASSERT_TRUE(padded.peak.has_value());
        EXPECT_NEAR(padded.peak->frequencyHz / padded.binHz, cycles, 2 * loss.frequencyBins);
      }
    }
  }
}

// Levels are volts at the probe: each step of the divider adds 20 dB. A flat
// frame has no peak and its bins lie on the floor; too few samples give no
// spectrum at all.
TEST(Spectrum, LevelsFollowTheDividerAndNothingIsMadeUp) {
  SpectrumAnalyser analyser;
  const std::vector<std::uint8_t> sine = Sine(80, 25.0, 600);
  std::vector<double> peaks;
  for (std::int32_t factor : {1, 10, 100}) {
    const Spectrum& spectrum =
        analyser.Analyse(sine, sine.size(), 0.001, factor, SpectrumWindow::kFlatTop);
    ASSERT_TRUE(spectrum.peak.has_value());
    EXPECT_NEAR(spectrum.peak->frequencyHz, 25.0 / 0.6, 0.02);
    peaks.push_back(spectrum.peak->levelDbv);
  }
  EXPECT_NEAR(peaks[1] - peaks[0], 20, 1e-9);
  EXPECT_NEAR(peaks[2] - peaks[0], 40, 1e-9);

  const std::vector<std::uint8_t> flat(500, 90);
  const Spectrum& level = analyser.Analyse(flat, flat.size(), 0.001, 1, SpectrumWindow::kHann);
  EXPECT_FALSE(level.peak.has_value()) << "a level has no peak";
  ASSERT_EQ(level.levelsDbv.size(), 251u);
  for (double dbv : level.levelsDbv) EXPECT_EQ(dbv, measure::kSpectrumFloorDbv);

  const Spectrum& none = analyser.Analyse(sine, 15, 0.001, 1, SpectrumWindow::kHann);
  EXPECT_TRUE(none.levelsDbv.empty());
  EXPECT_FALSE(none.peak.has_value());
  EXPECT_TRUE(analyser.Analyse(sine, sine.size(), 0, 1, SpectrumWindow::kHann).levelsDbv.empty())
      << "no time base, no frequencies";
  // Fewer samples than asked for: those there are.
  EXPECT_EQ(analyser.Analyse(sine, 5000, 0.001, 1, SpectrumWindow::kHann).levelsDbv.size(), 301u);
}

// Levels are the library's 20 log10 of the RMS volts, to a millionth of a
// decibel, over the whole range, from the floor to large ones.
TEST(Spectrum, LevelsAreTheirDecibels) {
  SpectrumAnalyser analyser;
  for (double amplitude : {0.6, 3.0, 20.0, 100.0}) {
    for (double cycles : {10.0, 33.0, 71.0}) {
      const std::vector<std::uint8_t> samples = Sine(amplitude, cycles, 960);
      for (std::int32_t factor : {1, 100}) {
        const Spectrum& spectrum =
            analyser.Analyse(samples, 960, 0.001, factor, SpectrumWindow::kRectangular);
        ASSERT_TRUE(spectrum.peak.has_value());
        const auto bin = static_cast<std::size_t>(cycles);
        // The bin's level against one from its own RMS: quantised, a sine on
        // a bin reads its samples' RMS at that frequency exactly.
        double re = 0;
        double im = 0;
        double mean = 0;
        for (std::uint8_t sample : samples) mean += measure::SampleVolts(sample, factor);
        mean /= 960;
        for (std::size_t n = 0; n < 960; ++n) {
          const double volts = measure::SampleVolts(samples[n], factor) - mean;
          const double angle = 2 * std::numbers::pi * static_cast<double>(bin * n) / 960;
          re += volts * std::cos(angle);
          im -= volts * std::sin(angle);
        }
        const double rms = std::hypot(re, im) * std::numbers::sqrt2 / 960;
        EXPECT_NEAR(spectrum.levelsDbv[bin], 20 * std::log10(rms), 1e-6)
            << amplitude << " counts, " << cycles << " cycles, 1:" << factor;
      }
    }
  }
}

// A frame is padded to the next length of the factors 2, 3 and 5, which
// FFTW transforms fast (941 samples, a prime number, to 960). A plan is made
// once per length and used again; a stream of odd lengths keeps a bounded
// number of them.
TEST(Spectrum, PlansAreMadeOncePerLength) {
  const std::vector<std::pair<std::size_t, std::size_t>> lengths = {
      {941, 960}, {939, 960}, {960, 960}, {1001, 1024}, {16, 16}, {17, 18}, {97, 100}};
  for (const auto& [samples, length] : lengths) {
    EXPECT_EQ(measure::SpectrumTransformLength(samples), length) << samples;
  }
  SpectrumAnalyser analyser;
  const std::vector<std::uint8_t> sine = Sine(60, 33.0, 1001);
  const double first = analyser.Analyse(sine, 941, 0.001, 1, SpectrumWindow::kHann).peak->levelDbv;
  EXPECT_EQ(analyser.PlansMade(), 1u);
  for (int i = 0; i < 5; ++i) {
    for (SpectrumWindow window : measure::kSpectrumWindows) {
      analyser.Analyse(sine, 941, 0.001, 1, window);
    }
  }
  EXPECT_EQ(analyser.PlansMade(), 1u) << "the same length, whatever the window";
  EXPECT_EQ(analyser.Analyse(sine, 941, 0.001, 1, SpectrumWindow::kHann).peak->levelDbv, first)
      << "the reused plan gives the same spectrum";
  analyser.Analyse(sine, 940, 0.001, 1, SpectrumWindow::kHann);
  EXPECT_EQ(analyser.PlansMade(), 1u) << "940 samples are transformed at 960 too";
  analyser.Analyse(sine, 1001, 0.001, 1, SpectrumWindow::kHann);
  EXPECT_EQ(analyser.PlansMade(), 2u);
  analyser.Analyse(sine, 941, 0.001, 1, SpectrumWindow::kHann);
  EXPECT_EQ(analyser.PlansMade(), 2u);
  for (std::size_t length = 16; length < 300; ++length) {
    analyser.Analyse(sine, length, 0.001, 1, SpectrumWindow::kHann);
  }
  EXPECT_GT(analyser.PlansMade(), 20u);
  EXPECT_LE(analyser.PlansKept(), 8u);
}

// --spectrum's rows: a dot whatever the locale, an empty field without a peak.
TEST(Spectrum, RowsForTheCommandLine) {
  SpectrumAnalyser analyser;
  const std::vector<std::uint8_t> sine = Sine(100, 10.0, 20);
  const Spectrum& spectrum = analyser.Analyse(sine, 20, 0.0025, 1, SpectrumWindow::kRectangular);
  EXPECT_EQ(measure::SpectrumCsvHeader(), "freq_Hz,dBV");
  const std::string rows = measure::SpectrumCsvRows(spectrum);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(rows.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 11u) << "bins 0 Hz to half the rate, each ended by a line end";
  EXPECT_EQ(rows.back(), '\n');
  // Bins 20 Hz apart: 1 / (20 samples x 2.5 ms).
  for (std::size_t k : {0u, 1u, 10u}) {
    EXPECT_EQ(lines[k], std::to_string(20 * k) + "," + measure::NumberText(spectrum.levelsDbv[k]));
  }
  EXPECT_EQ(measure::SpectrumPeakCsvHeader(), "frame,peak_Hz,peak_dBV");
  EXPECT_EQ(measure::SpectrumPeakCsvRow(3, spectrum),
            "3," + measure::NumberText(spectrum.peak->frequencyHz) + "," +
                measure::NumberText(spectrum.peak->levelDbv));
  EXPECT_EQ(measure::SpectrumPeakCsvRow(4, Spectrum{}), "4,,");
  for (SpectrumWindow window : measure::kSpectrumWindows) {
    EXPECT_EQ(measure::SpectrumWindowByName(measure::SpectrumWindowName(window)), window);
  }
  EXPECT_EQ(measure::SpectrumWindowByName("Hann"), std::nullopt);
}

}  // namespace
