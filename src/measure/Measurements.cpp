#include "measure/Measurements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace measure {

namespace {

constexpr double kZeroSample = 127.0;
constexpr double kVoltsPerCount = 2.5 / 255.0;
// The hysteresis band, as a share of peak-to-peak, and its least half width
// in counts: the converter's own noise (a count either way, and the rounding
// of its code) stays inside it, so noise makes no crossing.
constexpr double kHysteresisShare = 0.10;
constexpr double kLeastHalfHysteresisCounts = 2.0;
// On a noisy signal the band's half width is this many spreads of the noise,
// up to this share of peak-to-peak.
constexpr double kNoiseSpreadsInBand = 3;
constexpr double kLargestHysteresisShare = 0.5;
// The smallest signal that can cross the band at all.
constexpr double kLeastPeakToPeakCounts = 2 * kLeastHalfHysteresisCounts;
// A level, or an edge's position between two samples, known to within a
// uniform step of one: its variance.
constexpr double kUniformStepVariance = 1.0 / 12.0;
// How far a crossing may stand from the train fitted through the others,
// in periods, before the crossings are taken not to agree.
constexpr double kLargestPhaseSlip = 0.2;
// Figures are given only when they are this many standard errors within
// their bound: 1 % of the frequency, 3 points of duty cycle.
constexpr double kConfidence = 4.0;
// With this many crossings more than the fit's unknowns, their scatter about
// the train shows how well they are placed.
constexpr double kFreedomToTrustScatter = 4;
constexpr double kFrequencyTolerance = 0.01;
constexpr double kDutyTolerancePoints = 3.0;

// A sample as a level that rises with the voltage: 127 - sample, in counts.
double Level(std::uint8_t sample) {
  return kZeroSample - sample;
}

// Where the signal passes `mid` between samples i - 1 and i, in samples.
double Interpolated(double before, double after, std::size_t i, double mid) {
  return static_cast<double>(i - 1) + (mid - before) / (after - before);
}

// A crossing of the mid level: when (in samples), how well that is known,
// and how steeply the signal crossed (counts per sample, signed).
struct Crossing {
  double time = 0;
  // The variance of the time per unit of variance of the transition's
  // samples about its line, and what that variance was: their sum of
  // squares and its degrees of freedom.
  double leverage = 0;
  double residuals = 0;
  double freedom = 0;
  // How far off the time may be because a line drawn between two samples
  // need not follow the signal between them (samples).
  double placementBound = 0;
  double slope = 0;
};

// Where the cubic through the levels at first - 1 .. first + 2 passes `mid`,
// found from `guess` (Newton's method): a smooth signal's crossing, closer
// than a straight line between two samples.
double CubicCrossing(std::span<const std::uint8_t> samples, std::size_t first, double mid,
                     double guess) {
  const double x0 = static_cast<double>(first) - 1;
  double y[4];
  for (std::size_t j = 0; j < 4; ++j) y[j] = Level(samples[first - 1 + j]);
  // Newton's divided differences on the nodes 0, 1, 2, 3.
  const double d1 = y[1] - y[0], d2 = (y[2] - 2 * y[1] + y[0]) / 2,
               d3 = (y[3] - 3 * y[2] + 3 * y[1] - y[0]) / 6;
  double u = guess - x0;
  for (int iteration = 0; iteration < 4; ++iteration) {
    const double value = y[0] + u * (d1 + (u - 1) * (d2 + (u - 2) * d3)) - mid;
    const double derivative =
        d1 + (2 * u - 1) * d2 + (3 * u * u - 6 * u + 2) * d3;
    if (derivative == 0) break;
    u -= value / derivative;
  }
  return x0 + u;
}

// The crossing of `mid` by the transition samples[first..last], the first
// on one side of the band and the last on the other: where a straight line
// fitted through them passes the mid level. Should the fit lean the wrong
// way (noise on a very short transition), the last passage of the mid level
// between two samples stands instead.
Crossing FitCrossing(std::span<const std::uint8_t> samples, std::size_t first, std::size_t last,
                     double mid, double lastPassage) {
  const double n = static_cast<double>(last - first + 1);
  double meanX = 0;
  double meanY = 0;
  for (std::size_t i = first; i <= last; ++i) {
    meanX += static_cast<double>(i);
    meanY += Level(samples[i]);
  }
  meanX /= n;
  meanY /= n;
  double sxx = 0;
  double sxy = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const double dx = static_cast<double>(i) - meanX;
    sxx += dx * dx;
    sxy += dx * (Level(samples[i]) - meanY);
  }
  const double slope = sxy / sxx;
  const double rise = Level(samples[last]) - Level(samples[first]);
  Crossing crossing;
  if (slope * rise <= 0) {
    crossing.time = lastPassage;
    crossing.slope = rise / (n - 1);
    crossing.placementBound = n - 1;
    return crossing;
  }
  crossing.slope = slope;
  crossing.time = meanX + (mid - meanY) / slope;
  double residuals = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const double r = Level(samples[i]) - (meanY + slope * (static_cast<double>(i) - meanX));
    residuals += r * r;
  }
  crossing.residuals = residuals;
  crossing.freedom = n - 2;
  const double dt = crossing.time - meanX;
  crossing.leverage = (1 / n + dt * dt / sxx) / (slope * slope);
  if (n == 2 && first > 0 && last + 1 < samples.size()) {
    // A line through two samples is only as good as the signal is straight
    // there. An edge that jumps between two flat stretches (a square wave)
    // may lie anywhere between its samples; a smooth slope (a sine or a
    // triangle) is met about as well as a cubic through its neighbours
    // meets it.
    const auto step = [&](std::size_t i) { return Level(samples[i]) - Level(samples[i - 1]); };
    const double steepestNeighbour = std::max(std::abs(step(first)), std::abs(step(last + 1)));
    crossing.placementBound =
        steepestNeighbour < 0.25 * std::abs(rise)
            ? 0.5
            : std::min(0.5, std::abs(CubicCrossing(samples, first, mid, crossing.time) -
                                     crossing.time));
  } else if (n == 2) {
    crossing.placementBound = 0.5;
  }
  return crossing;
}

struct Crossings {
  std::vector<Crossing> rising;
  std::vector<Crossing> falling;
};

// The crossings of `mid` in either direction: each once the signal has gone
// from beyond one side of the band [mid - half, mid + half] to beyond the
// other, fitted over the samples from the last one beyond the near side to
// the first one beyond the far side.
Crossings FindCrossings(std::span<const std::uint8_t> samples, double mid, double half) {
  enum class Side { kUnknown, kBelow, kAbove };
  Crossings found;
  Side side = Side::kUnknown;
  std::size_t lastBeyond = 0;  // the last sample beyond the band on `side`
  double lastUp = -1;
  double lastDown = -1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double level = Level(samples[i]);
    if (i > 0) {
      const double before = Level(samples[i - 1]);
      if (before < mid && level >= mid) lastUp = Interpolated(before, level, i, mid);
      if (before > mid && level <= mid) lastDown = Interpolated(before, level, i, mid);
    }
    if (level <= mid - half) {
      if (side == Side::kAbove) {
        found.falling.push_back(FitCrossing(samples, lastBeyond, i, mid, lastDown));
      }
      side = Side::kBelow;
      lastBeyond = i;
    } else if (level >= mid + half) {
      if (side == Side::kBelow) {
        found.rising.push_back(FitCrossing(samples, lastBeyond, i, mid, lastUp));
      }
      side = Side::kAbove;
      lastBeyond = i;
    }
  }
  return found;
}

// The spread of the noise on `samples` (counts, a standard deviation): from
// the median size of their second differences, in which a smooth signal
// nearly cancels and the jumps of a square wave's few edges do not count.
double NoiseSpread(std::span<const std::uint8_t> samples) {
  if (samples.size() < 3) return 0;
  std::vector<double> bends(samples.size() - 2);
  for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
    bends[i - 1] = std::abs(Level(samples[i + 1]) - 2 * Level(samples[i]) + Level(samples[i - 1]));
  }
  const auto middle = bends.begin() + static_cast<std::ptrdiff_t>(bends.size() / 2);
  std::nth_element(bends.begin(), middle, bends.end());
  // For normal noise the median absolute value is 0.6745 standard
  // deviations, and a second difference has sqrt(6) times the noise's.
  constexpr double kMedianToSpread = 1 / (0.6745 * 2.449);
  return *middle * kMedianToSpread;
}

// The crossings of one direction fitted, with the other's, to a train
// t = offset + period × k.
struct Train {
  std::vector<double> cycles;  // k of each crossing
  double meanCycle = 0;
  double meanTime = 0;
  double offset = 0;  // the time at k = 0, the first crossing's cycle
  double meanSlope = 0;
  double meanPlacementBound = 0;
};

// Numbers each crossing with its cycle after the first, by the period
// `guess`. False when one stands too far from a whole cycle, or a cycle is
// missing or taken twice: the crossings do not form a regular train.
bool NumberCycles(const std::vector<Crossing>& crossings, double guess, Train& train) {
  train.cycles.clear();
  double previous = -1;
  for (const Crossing& crossing : crossings) {
    const double cycles = (crossing.time - crossings.front().time) / guess;
    const double whole = std::round(cycles);
    if (std::abs(cycles - whole) > kLargestPhaseSlip || whole != previous + 1) return false;
    train.cycles.push_back(whole);
    previous = whole;
  }
  return true;
}

// How much of an edge's placement error can survive averaging over `cycles`
// cycles of `period` samples, as a share of the error at one cycle. A line
// drawn between the two samples around an edge errs by where between them
// the edge fell; when the period is a whole number of samples it falls at
// the same place every cycle and the error stays whole, but otherwise the
// places spread over the gap and the errors largely cancel. This is the
// largest mean error over every place the first edge may have had, relative
// to the largest single one.
double PlacementThatSurvives(double period, std::size_t cycles) {
  if (cycles < 2) return 1;
  std::vector<double> phases(cycles);
  for (std::size_t k = 0; k < cycles; ++k) {
    const double offset = period * static_cast<double>(k);
    phases[k] = offset - std::floor(offset);
  }
  std::sort(phases.begin(), phases.end());
  double mean = 0;
  for (const double phase : phases) mean += phase;
  const double n = static_cast<double>(cycles);
  mean /= n;
  // With the first edge at `a` into its gap, the mean error is
  // 0.5 - a - mean + (edges wrapped into the next gap) / n; it is largest
  // just before and just after an edge wraps.
  double largest = std::abs(0.5 - mean);
  for (std::size_t j = 0; j < cycles; ++j) {
    const double a = 1 - phases[cycles - 1 - j];  // edge cycles-1-j wraps here
    const double before = 0.5 - a - mean + static_cast<double>(j) / n;
    largest = std::max({largest, std::abs(before), std::abs(before + 1 / n)});
  }
  return std::min(1.0, 2 * largest);
}

struct Timing {
  double periodSamples = 0;
  std::optional<double> dutyPercent;
};

// The period and duty cycle of the crossings, when they agree well enough.
std::optional<Timing> FitTiming(const Crossings& crossings) {
  const std::vector<Crossing>* sequences[] = {&crossings.rising, &crossings.falling};
  const std::vector<Crossing>& longest =
      crossings.rising.size() >= crossings.falling.size() ? crossings.rising : crossings.falling;
  if (longest.size() < 2) return std::nullopt;
  const double guess = (longest.back().time - longest.front().time) /
                       static_cast<double>(longest.size() - 1);
  if (!(guess > 0)) return std::nullopt;

  // How far the samples of a transition stray from its line: each
  // transition's own figure rests on a few samples, so the figure of all
  // of them together stands for it where it is larger. The levels are known
  // to a count's rounding at best.
  double pooledResiduals = 0;
  double pooledFreedom = 0;
  for (const std::vector<Crossing>* sequence : sequences) {
    for (const Crossing& crossing : *sequence) {
      pooledResiduals += crossing.residuals;
      pooledFreedom += crossing.freedom;
    }
  }
  const double pooledScatter = std::max(
      pooledFreedom > 0 ? pooledResiduals / pooledFreedom : 0.0, kUniformStepVariance);
  const auto noiseVarianceOf = [&](const Crossing& crossing) {
    const double own = crossing.freedom > 0 ? crossing.residuals / crossing.freedom : 0.0;
    return std::max(own, pooledScatter) * crossing.leverage;
  };

  // One period for both directions, an offset each: least squares.
  Train trains[2];
  double skk = 0;
  double skt = 0;
  double count = 0;
  double noiseVariance = 0;
  double placementVariance = 0;
  int used = 0;
  for (int s = 0; s < 2; ++s) {
    const std::vector<Crossing>& sequence = *sequences[s];
    if (sequence.empty()) continue;
    Train& train = trains[s];
    if (!NumberCycles(sequence, guess, train)) return std::nullopt;
    const double n = static_cast<double>(sequence.size());
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      train.meanCycle += train.cycles[i];
      train.meanTime += sequence[i].time;
      train.meanSlope += std::abs(sequence[i].slope);
      train.meanPlacementBound += sequence[i].placementBound;
      noiseVariance += noiseVarianceOf(sequence[i]);
      // A placement error up to the bound, any value as likely as another.
      placementVariance += sequence[i].placementBound * sequence[i].placementBound / 3;
    }
    train.meanCycle /= n;
    train.meanTime /= n;
    train.meanSlope /= n;
    train.meanPlacementBound /= n;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      const double dk = train.cycles[i] - train.meanCycle;
      skk += dk * dk;
      skt += dk * (sequence[i].time - train.meanTime);
    }
    count += n;
    ++used;
  }
  if (!(skk > 0)) return std::nullopt;
  const double period = skt / skk;
  double residuals = 0;
  for (int s = 0; s < 2; ++s) {
    const std::vector<Crossing>& sequence = *sequences[s];
    if (sequence.empty()) continue;
    Train& train = trains[s];
    train.offset = train.meanTime - period * train.meanCycle;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      const double r = sequence[i].time - (train.offset + period * train.cycles[i]);
      residuals += r * r;
    }
  }
  // How well one crossing's time is known: from the noise on the
  // transitions, or from how far the crossings stray from the train,
  // whichever is worse. Only a few crossings say little about how they
  // stray, so then their placement between samples counts in full too.
  const double freedom = count - 1 - used;
  double variance = noiseVariance / count;
  if (freedom < kFreedomToTrustScatter) variance += placementVariance / count;
  if (freedom > 0) variance = std::max(variance, residuals / freedom);
  const double periodError = std::sqrt(variance / skk);
  if (kConfidence * periodError > kFrequencyTolerance * period) return std::nullopt;

  Timing timing;
  timing.periodSamples = period;
  if (crossings.rising.empty() || crossings.falling.empty()) return timing;
  // The high part: from a rising crossing to the falling one after it.
  double high = trains[1].offset - trains[0].offset;
  high -= period * std::floor(high / period);
  const auto offsetVariance = [&](const Train& train) {
    return variance *
           (1 / static_cast<double>(train.cycles.size()) + train.meanCycle * train.meanCycle / skk);
  };
  // A mid level off by a little moves the two crossings apart or together by
  // that much over each edge's slope; the extremes it lies halfway between
  // are each known to about half a count (rounding, and noise that widens
  // both alike). Each edge's placement between samples may be off the same
  // way at every cycle (a whole number of samples per period), so it counts
  // as a bound, not as noise that averages out.
  constexpr double kMidError = 0.5;
  const double midShift = kMidError * (1 / trains[0].meanSlope + 1 / trains[1].meanSlope);
  const double randomError = std::sqrt(offsetVariance(trains[0]) + offsetVariance(trains[1]));
  const double survives = PlacementThatSurvives(period, longest.size());
  const double highBound =
      kConfidence * randomError + midShift +
      survives * (trains[0].meanPlacementBound + trains[1].meanPlacementBound);
  if (100 * highBound / period <= kDutyTolerancePoints) {
    timing.dutyPercent = 100 * high / period;
  }
  return timing;
}

// The mean and mean square of the levels over the first `length` samples,
// the last one counting for the fraction of it that `length` covers.
std::pair<double, double> Moments(std::span<const std::uint8_t> samples, double length) {
  double sum = 0;
  double sumOfSquares = 0;
  const auto whole = static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < whole; ++i) {
    const double level = Level(samples[i]);
    sum += level;
    sumOfSquares += level * level;
  }
  const double part = length - static_cast<double>(whole);
  if (part > 0 && whole < samples.size()) {
    const double level = Level(samples[whole]);
    sum += part * level;
    sumOfSquares += part * level * level;
  }
  return {sum / length, sumOfSquares / length};
}

void Append(std::string& text, std::optional<double> value, const char* unknown) {
  text += value ? NumberText(*value) : std::string(unknown);
}

}  // namespace

double SampleVolts(std::uint8_t sample, std::int32_t dividerFactor) {
  return RowVolts(Level(sample), dividerFactor);
}

double RowVolts(double value, std::int32_t dividerFactor) {
  return value * kVoltsPerCount * dividerFactor;
}

double SecondsPerSample(std::int32_t baudRate) {
  constexpr double kFrameBytes = 34;
  constexpr double kBytesPerBaud = 4;
  return baudRate > 0 ? kFrameBytes / (kBytesPerBaud * baudRate) : 0;
}

bool AtEndCode(std::uint8_t sample, std::int32_t zeroAdjust) {
  const auto code = static_cast<std::uint8_t>(sample + zeroAdjust);
  return code == 0 || code == 255;
}

bool AnyAtEndCode(std::span<const std::uint8_t> samples, std::int32_t zeroAdjust) {
  return std::any_of(samples.begin(), samples.end(),
                     [&](std::uint8_t sample) { return AtEndCode(sample, zeroAdjust); });
}

Measurements Measure(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                     std::size_t start, double secondsPerSample, std::int32_t dividerFactor,
                     std::int32_t zeroAdjust) {
  Measurements values;
  if (start >= samples.size()) return values;
  const auto screen = samples.subspan(start, std::min(kScreenPoints, samples.size() - start));
  double low = Level(screen[0]);
  double high = low;
  for (const std::uint8_t sample : screen) {
    const double level = Level(sample);
    low = std::min(low, level);
    high = std::max(high, level);
  }
  const double scale = kVoltsPerCount * dividerFactor;
  values.minVolts = low * scale;
  values.maxVolts = high * scale;
  values.peakToPeakVolts = (high - low) * scale;
  values.clipped = AnyAtEndCode(screen, zeroAdjust);

  std::optional<Timing> timing;
  if (decodedCount > start) {
    // Level and crossings from the same samples: all decoded from the start.
    const auto timed = samples.subspan(start, std::min(decodedCount, samples.size()) - start);
    const auto [lowest, highest] = std::minmax_element(timed.begin(), timed.end());
    // A larger sample is a lower level.
    const double timedLow = Level(*highest);
    const double timedHigh = Level(*lowest);
    const double peakToPeak = timedHigh - timedLow;
    if (peakToPeak >= kLeastPeakToPeakCounts) {
      // Wide enough that the noise does not cross it alone, and never so
      // wide that a signal of few samples a period (where the noise cannot
      // be told from the signal) no longer crosses it.
      const double noise = NoiseSpread(timed);
      const double half = std::max({kHysteresisShare * peakToPeak / 2, kLeastHalfHysteresisCounts,
                                    std::min(kNoiseSpreadsInBand * noise,
                                             kLargestHysteresisShare * peakToPeak / 2)});
      timing = FitTiming(FindCrossings(timed, (timedLow + timedHigh) / 2, half));
    }
  }

  // Over whole periods where one fits on screen: a part of a period would
  // weigh its part of the wave more than the rest.
  double length = static_cast<double>(screen.size());
  if (timing && timing->periodSamples <= length) {
    length = std::floor(length / timing->periodSamples) * timing->periodSamples;
    values.overWholePeriods = true;
  }
  const auto [mean, meanSquare] = Moments(screen, length);
  values.meanVolts = mean * scale;
  values.rmsVolts = std::sqrt(meanSquare) * std::abs(scale);

  if (timing) {
    values.periodSeconds = timing->periodSamples * secondsPerSample;
    values.frequencyHz = 1 / *values.periodSeconds;
    values.dutyPercent = timing->dutyPercent;
  }
  return values;
}

std::string NumberText(double value) {
  std::array<char, 32> text{};
  if (value == 0) value = 0;  // no "-0"
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 6);
  return std::string(text.data(), result.ptr);
}

std::string TraceCsv(std::span<const std::uint8_t> screenSamples, double secondsPerSample,
                     std::int32_t dividerFactor) {
  std::string text = "time_s,volts\n";
  for (std::size_t i = 0; i < screenSamples.size(); ++i) {
    text += NumberText(static_cast<double>(i) * secondsPerSample);
    text += ',';
    text += NumberText(SampleVolts(screenSamples[i], dividerFactor));
    text += '\n';
  }
  return text;
}

std::string MeasurementsCsvHeader() {
  return "frame,mean_V,min_V,max_V,pp_V,rms_V,freq_Hz,period_s,duty_pct,clipped";
}

std::string MeasurementsCsvRow(std::uint64_t frame, const Measurements& values) {
  std::string row = std::to_string(frame);
  for (const double level : {values.meanVolts, values.minVolts, values.maxVolts,
                             values.peakToPeakVolts, values.rmsVolts}) {
    row += ',' + NumberText(level);
  }
  for (const std::optional<double>& timing :
       {values.frequencyHz, values.periodSeconds, values.dutyPercent}) {
    row += ',';
    Append(row, timing, "");
  }
  row += values.clipped ? ",1" : ",0";
  return row;
}

std::string MeasurementsJson(std::uint64_t frame, const Measurements& values) {
  std::string json = "{\"frame\": " + std::to_string(frame);
  const std::array<std::pair<const char*, double>, 5> levels = {{{"mean_V", values.meanVolts},
                                                                 {"min_V", values.minVolts},
                                                                 {"max_V", values.maxVolts},
                                                                 {"pp_V", values.peakToPeakVolts},
                                                                 {"rms_V", values.rmsVolts}}};
  for (const auto& [key, value] : levels)
    json += std::string(", \"") + key + "\": " + NumberText(value);
  const std::array<std::pair<const char*, std::optional<double>>, 3> timings = {
      {{"freq_Hz", values.frequencyHz},
       {"period_s", values.periodSeconds},
       {"duty_pct", values.dutyPercent}}};
  for (const auto& [key, value] : timings) {
    json += std::string(", \"") + key + "\": ";
    Append(json, value, "null");
  }
  json += values.clipped ? ", \"clipped\": true" : ", \"clipped\": false";
  return json + "}";
}

}  // namespace measure
