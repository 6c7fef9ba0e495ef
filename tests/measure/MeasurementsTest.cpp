#include "measure/Measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/AdcFrames.h"
#include "acquisition/ScopeMode.h"
#include "support/SimulatedSession.h"

namespace {

using measure::Measurements;

constexpr double kCount = 2.5 / 255;  // one count in volts at 1:1

// Samples for a level in counts above 0 V (the level rises with the voltage).
std::uint8_t SampleOf(int level) {
  return static_cast<std::uint8_t>(127 - level);
}

// One full cycle of the simulated instrument at `baudRate`, its signal given.
struct SimulatedFrame {
  acquisition::Samples samples{};
  std::size_t decodedCount = 0;
};

SimulatedFrame Acquire(const ftd2xx::SignalOptions& signal, std::int32_t baudRate,
                       std::uint32_t seed = ftd2xx::kDefaultSimulatorSeed, int noiseCounts = 1) {
  ftd2xx::SimulatorOptions options;
  options.signal = signal;
  options.seed = seed;
  options.noiseCounts = noiseCounts;
  SimulatedSession simulated(baudRate, options);
  SimulatedFrame frame;
  acquisition::AcquireSamples(simulated.session, 0, frame.samples);  // settles the port
  frame.decodedCount =
      acquisition::AcquireSamples(simulated.session, 0, frame.samples).decodedCount;
  return frame;
}

// Whole cycles of each shape on screen, through the converter model, at
// three time bases and the three dividers: the values agree with the
// signal's own within the stated accuracy, scaled by the divider.
TEST(Measurements, AgreeWithTheSimulatedSignal) {
  struct Shape {
    const char* name;
    ftd2xx::SignalShape shape;
    double level;  // peak, or the dc level
    double mean, min, max, rms;
    std::optional<double> duty;
  };
  const double root2 = std::sqrt(2.0);
  const double root3 = std::sqrt(3.0);
  const std::vector<Shape> shapes = {
      {"sine", ftd2xx::SignalShape::kSine, 1.0, 0, -1, 1, 1 / root2, 50},
      {"square", ftd2xx::SignalShape::kSquare, 0.8, 0, -0.8, 0.8, 0.8, 50},
      {"triangle", ftd2xx::SignalShape::kTriangle, 1.1, 0, -1.1, 1.1, 1.1 / root3, 50},
      {"dc", ftd2xx::SignalShape::kDc, 0.3, 0.3, 0.3, 0.3, 0.3, std::nullopt},
  };
  // Time bases with a frequency that puts whole cycles on screen.
  const std::vector<std::pair<std::string_view, double>> timeBases = {
      {"100ms", 5}, {"10ms", 50}, {"3ms", 200}};
  for (const auto& [caption, frequency] : timeBases) {
    const auto timeBase =
        std::find_if(acquisition::kTimeBases.begin(), acquisition::kTimeBases.end(),
                     [&](const auto& t) { return t.caption == caption; });
    ASSERT_NE(timeBase, acquisition::kTimeBases.end());
    for (const Shape& shape : shapes) {
      const SimulatedFrame frame =
          Acquire({shape.shape, frequency, shape.level}, timeBase->baudRate);
      for (const std::int32_t factor : {1, 10, 100}) {
        SCOPED_TRACE(std::string(shape.name) + " at " + std::string(caption) +
                     ", 1:" + std::to_string(factor));
        const Measurements m =
            measure::Measure(frame.samples, frame.decodedCount, acquisition::kFreeRunStart,
                             measure::SecondsPerSample(timeBase->baudRate), factor);
        EXPECT_NEAR(m.meanVolts, shape.mean * factor, 0.02 * factor);
        EXPECT_NEAR(m.rmsVolts, shape.rms * factor, 0.02 * factor);
        EXPECT_NEAR(m.minVolts, shape.min * factor, 0.05 * factor);
        EXPECT_NEAR(m.maxVolts, shape.max * factor, 0.05 * factor);
        EXPECT_NEAR(m.peakToPeakVolts, (shape.max - shape.min) * factor, 0.05 * factor);
        if (shape.duty) {
          ASSERT_TRUE(m.frequencyHz && m.periodSeconds && m.dutyPercent);
          EXPECT_NEAR(*m.frequencyHz, frequency, 0.005 * frequency);
          EXPECT_NEAR(*m.periodSeconds, 1 / frequency, 0.005 / frequency);
          EXPECT_NEAR(*m.dutyPercent, *shape.duty, 3);
        } else {
          EXPECT_FALSE(m.frequencyHz || m.periodSeconds || m.dutyPercent) << "never made up";
        }
      }
    }
  }
}

// Every periodic shape from the smallest signal the timing can take (4
// counts peak-to-peak) to the converter's range, from 1.5 periods in the
// frame to 6 samples a period, at four time bases, with the converter's
// noise of a count either way (and, to show the margin, none and two): the
// frequency is within 1 % of the signal's and the duty cycle within 3
// points of 50 %, or they are not given; never a value off by more. Large
// signals always read, and most others do.
TEST(Measurements, TimingIsRightOrNotGivenAcrossSizesAndSpeeds) {
  const std::vector<std::pair<const char*, ftd2xx::SignalShape>> shapes = {
      {"sine", ftd2xx::SignalShape::kSine},
      {"square", ftd2xx::SignalShape::kSquare},
      {"triangle", ftd2xx::SignalShape::kTriangle}};
  const std::vector<double> peakToPeakCounts = {4, 5, 6, 8, 12, 20, 50, 120, 240};
  const std::vector<double> periodsInFrame = {1.5, 2.3, 3.7, 6.1, 10.4, 17.3, 33.3, 71.7, 160.1};
  const std::vector<std::string_view> timeBases = {"100ms", "30ms", "10ms", "3ms"};
  for (const int noise : {1, 0, 2}) {
    int frequencies = 0;
    int duties = 0;
    int frames = 0;
    for (const std::string_view caption : timeBases) {
      const auto timeBase =
          std::find_if(acquisition::kTimeBases.begin(), acquisition::kTimeBases.end(),
                       [&](const auto& t) { return t.caption == caption; });
      const double secondsPerSample = measure::SecondsPerSample(timeBase->baudRate);
      for (const auto& [name, shape] : shapes) {
        for (const double counts : peakToPeakCounts) {
          for (const double periods : periodsInFrame) {
            const std::uint32_t seed = static_cast<std::uint32_t>(frames + 1);
            const double frequency = periods / (935 * secondsPerSample);
            const double peak = counts / 2 * kCount;
            const SimulatedFrame frame =
                Acquire({shape, frequency, peak}, timeBase->baudRate, seed, noise);
            const Measurements m =
                measure::Measure(frame.samples, frame.decodedCount, acquisition::kFreeRunStart,
                                 secondsPerSample, 1);
            SCOPED_TRACE(std::string(name) + " of " + std::to_string(counts) + " counts at " +
                         std::to_string(frequency) + " Hz (" + std::to_string(periods) +
                         " periods) at " + std::string(caption) + ", noise " +
                         std::to_string(noise) + ", seed " + std::to_string(seed));
            ++frames;
            if (m.frequencyHz) {
              ++frequencies;
              EXPECT_NEAR(*m.frequencyHz, frequency, 0.01 * frequency);
              ASSERT_TRUE(m.periodSeconds);
              EXPECT_NEAR(*m.periodSeconds * *m.frequencyHz, 1, 1e-9);
            } else {
              EXPECT_FALSE(m.dutyPercent) << "no duty cycle without a period";
              EXPECT_FALSE(noise <= 1 && counts >= 50 && periods >= 2.3 && periods <= 71.7)
                  << "a large signal reads";
            }
            if (m.dutyPercent) {
              ++duties;
              EXPECT_NEAR(*m.dutyPercent, 50, 3);
            }
          }
        }
      }
    }
    // How often the figures are given at all, so that a change which hides
    // them more than it needs to shows too.
    std::printf("noise %d: frequency given for %d of %d frames, duty cycle for %d\n", noise,
                frequencies, frames, duties);
    EXPECT_GT(frequencies, frames * 6 / 10);
    EXPECT_GT(duties, frames * 4 / 10);
  }
}

// A square wave of period 100 samples, high for `highSamples` of them, whose
// edges chatter around the mid level by less than the hysteresis.
std::vector<std::uint8_t> NoisySquare(int highSamples, std::size_t count) {
  std::vector<std::uint8_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const int phase = static_cast<int>(i % 100);
    int level = phase < highSamples ? 50 : -50;
    // Just after each edge, three samples flicker 4 counts either side of
    // the mid level (the hysteresis is 10 counts).
    if (phase == highSamples || phase == 0) level = 4;
    if (phase == highSamples + 1 || phase == 1) level = -4;
    if (phase == highSamples + 2 || phase == 2) level = phase == 2 ? 4 : -4;
    samples[i] = SampleOf(level);
  }
  return samples;
}

TEST(Measurements, HysteresisKeepsANoisyEdgeToOneCrossing) {
  const std::vector<std::uint8_t> samples = NoisySquare(25, 941);
  const Measurements m = measure::Measure(samples, samples.size(), 0, 1e-3, 1);
  ASSERT_TRUE(m.frequencyHz);
  EXPECT_NEAR(*m.periodSeconds, 0.100, 1e-9) << "100 samples of 1 ms";
  EXPECT_NEAR(*m.frequencyHz, 10, 1e-6);
  ASSERT_TRUE(m.dutyPercent);
  EXPECT_NEAR(*m.dutyPercent, 25, 1.0);
}

// The crossing time is interpolated between samples: a sine whose period is
// not a whole number of samples passes the mid level at a different place
// between two samples each cycle, and the period comes out to a small
// fraction of a sample (a whole-sample crossing would be up to 1/40 off).
TEST(Measurements, CrossingsAreInterpolatedBetweenSamples) {
  constexpr double kPeriod = 7.3;  // samples
  std::vector<std::uint8_t> samples;
  for (int i = 0; i < 300; ++i) {
    samples.push_back(
        SampleOf(static_cast<int>(std::lround(100 * std::sin(2 * M_PI * i / kPeriod)))));
  }
  const Measurements m = measure::Measure(samples, samples.size(), 0, 1.0, 1);
  ASSERT_TRUE(m.periodSeconds);
  EXPECT_NEAR(*m.periodSeconds, kPeriod, 0.003);
  ASSERT_TRUE(m.dutyPercent);
  EXPECT_NEAR(*m.dutyPercent, 50, 1);
}

TEST(Measurements, FlatOrTinySignalsHaveNoTiming) {
  const std::vector<std::uint8_t> flat(941, 100);
  const Measurements still = measure::Measure(flat, flat.size(), 1, 1e-3, 1);
  EXPECT_NEAR(still.meanVolts, 27 * kCount, 1e-12);
  EXPECT_EQ(still.peakToPeakVolts, 0);
  EXPECT_NEAR(still.rmsVolts, 27 * kCount, 1e-12);
  EXPECT_FALSE(still.frequencyHz || still.periodSeconds || still.dutyPercent);

  std::vector<std::uint8_t> tiny(941);
  for (std::size_t i = 0; i < tiny.size(); ++i) tiny[i] = (i / 10) % 2 ? 100 : 102;
  const Measurements small = measure::Measure(tiny, tiny.size(), 1, 1e-3, 1);
  EXPECT_NEAR(small.peakToPeakVolts, 2 * kCount, 1e-12);
  EXPECT_FALSE(small.frequencyHz) << "2 counts peak-to-peak is below the floor";

  // One rising crossing only: no period.
  std::vector<std::uint8_t> step(941, SampleOf(-50));
  std::fill(step.begin() + 500, step.end(), SampleOf(50));
  EXPECT_FALSE(measure::Measure(step, step.size(), 0, 1e-3, 1).frequencyHz);
}

// The levels come from the points on screen; the timing from every decoded
// sample after the start index, none of the stale entries after them.
TEST(Measurements, LevelsFromTheScreenTimingFromTheDecodedSamples) {
  std::vector<std::uint8_t> samples = NoisySquare(50, 1001);
  std::fill(samples.begin() + 330, samples.end(), SampleOf(0));  // not decoded
  samples[5] = SampleOf(120);                                    // before the start
  const Measurements m = measure::Measure(samples, 330, 10, 1e-3, 1);
  EXPECT_NEAR(m.maxVolts, 50 * kCount, 1e-12) << "sample 5 is off screen";
  EXPECT_NEAR(m.minVolts, -50 * kCount, 1e-12);
  ASSERT_TRUE(m.periodSeconds);
  EXPECT_NEAR(*m.periodSeconds, 0.1, 1e-9);
}

TEST(Measurements, VoltsAndTimeFollowTheReadoutAndTheTimeBase) {
  EXPECT_DOUBLE_EQ(measure::SampleVolts(127, 1), 0);
  EXPECT_DOUBLE_EQ(measure::SampleVolts(0, 1), 127 * kCount);
  EXPECT_DOUBLE_EQ(measure::SampleVolts(255, 10), -128 * kCount * 10);
  EXPECT_DOUBLE_EQ(measure::SecondsPerSample(27200), 0.010 * 10 / 320) << "10 ms/div";
  EXPECT_NEAR(measure::SecondsPerSample(2720), 0.100 * 10 / 320, 1e-12) << "100 ms/div";
}

TEST(Measurements, TheTraceAsCsv) {
  const std::vector<std::uint8_t> screen = {127, 0, 255};
  EXPECT_EQ(measure::TraceCsv(screen, 0.0003125, 10),
            "time_s,volts\n0,0\n0.0003125,12.451\n0.000625,-12.549\n");
}

TEST(Measurements, RowsForMeasureWithUnknownsLeftEmptyOrNull) {
  Measurements m;
  m.meanVolts = 0.5;
  m.minVolts = -1;
  m.maxVolts = 2;
  m.peakToPeakVolts = 3;
  m.rmsVolts = 1.25;
  EXPECT_EQ(measure::MeasurementsCsvHeader(),
            "frame,mean_V,min_V,max_V,pp_V,rms_V,freq_Hz,period_s,duty_pct,clipped");
  EXPECT_EQ(measure::MeasurementsCsvRow(3, m), "3,0.5,-1,2,3,1.25,,,,0");
  EXPECT_EQ(measure::MeasurementsJson(3, m),
            "{\"frame\": 3, \"mean_V\": 0.5, \"min_V\": -1, \"max_V\": 2, \"pp_V\": 3, "
            "\"rms_V\": 1.25, \"freq_Hz\": null, \"period_s\": null, \"duty_pct\": null, "
            "\"clipped\": false}");
  m.frequencyHz = 50;
  m.periodSeconds = 0.02;
  m.dutyPercent = 49.5;
  m.clipped = true;
  EXPECT_EQ(measure::MeasurementsCsvRow(4, m), "4,0.5,-1,2,3,1.25,50,0.02,49.5,1");
  EXPECT_NE(measure::MeasurementsJson(4, m).find("\"freq_Hz\": 50, \"period_s\": 0.02, "
                                                 "\"duty_pct\": 49.5, \"clipped\": true}"),
            std::string::npos);
}

}  // namespace
