#include "measure/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "measure/Measurements.h"

namespace measure {

namespace {

// A window as a sum of cosines: w[n] = sum over m of (-1)^m a[m] cos(2 pi m n / N),
// periodic in N, so that it fits the transform's own period.
struct CosineSum {
  std::array<double, 5> a;
  std::size_t terms;
};

CosineSum CoefficientsOf(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::kHann:
      return {{0.5, 0.5, 0, 0, 0}, 2};
    case SpectrumWindow::kFlatTop:
      // The flat-top window of SRS analysers (also Matlab's flattopwin).
      return {{0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 5};
    case SpectrumWindow::kRectangular:
      break;
  }
  return {{1, 0, 0, 0, 0}, 1};
}

// The bins next to 0 Hz that the window spreads the frame's remaining DC
// into: half its main lobe's width. The peak is looked for above them.
std::size_t ReachOfDc(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::kHann:
      return 2;
    case SpectrumWindow::kFlatTop:
      return 5;
    case SpectrumWindow::kRectangular:
      break;
  }
  return 1;
}

// The magnitude the window gives a sine `offset` bins of the frame away
// (1 / (N x time per sample) apart), against the sine's own: the window's
// transform about its middle, a sum of shifted sincs. All of them share
// sin(pi x offset), which is taken once.
double MainLobe(const CosineSum& window, double offset) {
  const double nearest = std::round(offset);
  if (std::abs(offset - nearest) < 1e-9) {
    const auto m = static_cast<std::size_t>(std::abs(nearest));
    if (m >= window.terms) return 0;
    return m == 0 ? window.a[0] : window.a[m] / 2;
  }
  double sum = window.a[0] / offset;
  for (std::size_t m = 1; m < window.terms; ++m) {
    const double shift = static_cast<double>(m);
    const double sign = m % 2 == 0 ? 1.0 : -1.0;
    sum += sign * window.a[m] / 2 * (1 / (offset - shift) + 1 / (offset + shift));
  }
  return std::abs(std::sin(std::numbers::pi * offset) / std::numbers::pi * sum);
}

// How far from the peak bin, toward its larger neighbour, a lone sine
// stands: the offset (0 to half a bin of the transform) at which the
// window's main lobe gives the neighbour and the peak the ratio measured
// between them. `frameBinsPerBin` is the transform's bin in bins of the
// frame (below 1 when the frame was padded with zeros).
double OffsetFromPeak(const CosineSum& window, double frameBinsPerBin, double neighbourOverPeak) {
  const auto ratioAt = [&](double offset) {
    return MainLobe(window, (1 - offset) * frameBinsPerBin) /
           MainLobe(window, offset * frameBinsPerBin);
  };
  double low = 0;
  double high = 0.5;
  if (neighbourOverPeak <= ratioAt(low)) return low;
  if (neighbourOverPeak >= ratioAt(high)) return high;
  // The ratio grows with the offset over this half bin.
  for (int step = 0; step < 16; ++step) {
    const double middle = (low + high) / 2;
    (ratioAt(middle) < neighbourOverPeak ? low : high) = middle;
  }
  return (low + high) / 2;
}

// How far (in bins of the transform, -0.5 to 0.5) a lone sine stands from
// the peak bin `peak` of the transform `bins` (`count` of them) of `samples`
// samples padded to `length`.
double OffsetOfPeak(const fftw_complex* bins, std::size_t peak, std::size_t count,
                    std::size_t samples, std::size_t length, SpectrumWindow window) {
  const auto magnitude = [&](std::size_t k) { return std::hypot(bins[k][0], bins[k][1]); };
  const double left = peak > 0 ? magnitude(peak - 1) : 0;
  const double right = peak + 1 < count ? magnitude(peak + 1) : 0;
  // Without a window or padding the neighbours lie near the zeros of the
  // sine's sinc, where their sizes alone hardly tell its side; their signs
  // do: Jacobsen's estimate, exact for a lone sine.
  if (window == SpectrumWindow::kRectangular && samples == length && peak > 0 && peak + 1 < count) {
    const std::complex<double> below(bins[peak - 1][0], bins[peak - 1][1]);
    const std::complex<double> centre(bins[peak][0], bins[peak][1]);
    const std::complex<double> above(bins[peak + 1][0], bins[peak + 1][1]);
    const std::complex<double> denominator = 2.0 * centre - below - above;
    if (std::abs(denominator) > 0) {
      return std::clamp(((below - above) / denominator).real(), -0.5, 0.5);
    }
  }
  // Otherwise the larger neighbour is on the sine's side: the offset toward
  // it from the two bins' ratio.
  const double side = right >= left ? 1.0 : -1.0;
  const double frameBinsPerBin = static_cast<double>(samples) / static_cast<double>(length);
  return side * OffsetFromPeak(CoefficientsOf(window), frameBinsPerBin,
                               std::max(left, right) / magnitude(peak));
}

// dBV from the square of RMS volts, the floor for nothing at all. Taken for
// every bin of every frame, so worked out here rather than by the library's
// general log10, at a third of its time: the exponent from the number's bits,
// the mantissa's logarithm from the series of atanh, to within 1e-8 dB.
double DbvOfSquare(double squaredVolts) {
  constexpr double kFloorSquare = 1e-20;  // kSpectrumFloorDbv
  if (!(squaredVolts > kFloorSquare)) return kSpectrumFloorDbv;
  const double x = squaredVolts;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;  // the mantissa, 1 to 2
  double mantissa = 0;
  std::memcpy(&mantissa, &bits, sizeof mantissa);
  if (mantissa > std::numbers::sqrt2) {
    mantissa /= 2;
    ++exponent;
  }
  // ln m = 2 atanh t, t = (m - 1) / (m + 1), |t| <= 0.172 for m from 0.71 to 1.41.
  const double t = (mantissa - 1) / (mantissa + 1);
  const double t2 = t * t;
  const double ln = 2 * t * (1 + t2 * (1.0 / 3 + t2 * (1.0 / 5 + t2 * (1.0 / 7 + t2 * (1.0 / 9)))));
  return 10 * (ln + exponent * std::numbers::ln2) / std::numbers::ln10;
}

// Plans and weights above this many lengths are dropped, the shortest
// first: a stream of odd frames must not make them grow without bound.
constexpr std::size_t kPlanLimit = 8;

}  // namespace

std::size_t SpectrumTransformLength(std::size_t samples) {
  for (std::size_t length = std::max<std::size_t>(samples, 1);; ++length) {
    std::size_t rest = length;
    for (std::size_t factor : {2, 3, 5}) {
      while (rest % factor == 0) rest /= factor;
    }
    if (rest == 1) return length;
  }
}

std::string_view SpectrumWindowName(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::kHann:
      return "hann";
    case SpectrumWindow::kFlatTop:
      return "flattop";
    case SpectrumWindow::kRectangular:
      break;
  }
  return "rect";
}

std::optional<SpectrumWindow> SpectrumWindowByName(std::string_view name) {
  for (SpectrumWindow window : kSpectrumWindows) {
    if (SpectrumWindowName(window) == name) return window;
  }
  return std::nullopt;
}

// One length's plan with the arrays it was made for.
struct SpectrumAnalyser::Plan {
  explicit Plan(std::size_t length)
      : in(fftw_alloc_real(length)), out(fftw_alloc_complex(length / 2 + 1)) {
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE);
  }
  ~Plan() {
    if (plan) fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
  }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  double* in;
  fftw_complex* out;
  fftw_plan plan = nullptr;
};

SpectrumAnalyser::SpectrumAnalyser() = default;
SpectrumAnalyser::~SpectrumAnalyser() = default;

SpectrumAnalyser::Plan& SpectrumAnalyser::PlanFor(std::size_t length) {
  auto found = plans_.find(length);
  if (found != plans_.end()) return *found->second;
  if (plans_.size() >= kPlanLimit) plans_.erase(plans_.begin());
  ++plansMade_;
  return *plans_.emplace(length, std::make_unique<Plan>(length)).first->second;
}

const SpectrumAnalyser::Weights& SpectrumAnalyser::WeightsFor(SpectrumWindow window,
                                                              std::size_t samples) {
  auto found = weights_.find(samples);
  if (found != weights_.end() && found->second.window == window) return found->second;
  if (found == weights_.end()) {
    if (weights_.size() >= kPlanLimit) weights_.erase(weights_.begin());
    found = weights_.emplace(samples, Weights{}).first;
  }
  Weights& weights = found->second;
  const CosineSum sum = CoefficientsOf(window);
  weights.window = window;
  weights.transformLength = SpectrumTransformLength(samples);
  weights.values.resize(samples);
  weights.sum = 0;
  for (std::size_t n = 0; n < samples; ++n) {
    const double phase =
        2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(samples);
    double weight = 0;
    for (std::size_t m = 0; m < sum.terms; ++m) {
      const double sign = m % 2 == 0 ? 1.0 : -1.0;
      weight += sign * sum.a[m] * std::cos(static_cast<double>(m) * phase);
    }
    weights.values[n] = weight;
    weights.sum += weight;
  }
  return weights;
}

const Spectrum& SpectrumAnalyser::Analyse(std::span<const std::uint8_t> samples, std::size_t count,
                                          double secondsPerSample, std::int32_t dividerFactor,
                                          SpectrumWindow window) {
  const std::size_t used = std::min(count, samples.size());
  spectrum_.peak.reset();
  if (used < kSpectrumLeastSamples || !(secondsPerSample > 0)) {
    spectrum_.sampleRateHz = 0;
    spectrum_.binHz = 0;
    spectrum_.levelsDbv.clear();
    return spectrum_;
  }
  const Weights& weights = WeightsFor(window, used);
  const std::size_t length = weights.transformLength;
  Plan& plan = PlanFor(length);

  // Volts at the probe, their mean taken off, weighted; zeros after them.
  if (voltsFactor_ != dividerFactor) {
    for (std::size_t code = 0; code < volts_.size(); ++code) {
      volts_[code] = SampleVolts(static_cast<std::uint8_t>(code), dividerFactor);
    }
    voltsFactor_ = dividerFactor;
  }
  double mean = 0;
  for (std::size_t n = 0; n < used; ++n) {
    plan.in[n] = volts_[samples[n]];
    mean += plan.in[n];
  }
  mean /= static_cast<double>(used);
  for (std::size_t n = 0; n < used; ++n) plan.in[n] = (plan.in[n] - mean) * weights.values[n];
  std::fill(plan.in + used, plan.in + length, 0.0);
  fftw_execute(plan.plan);

  // A sine on bin k gives |X[k]| = amplitude x (sum of weights) / 2: twice
  // that over the sum is its amplitude, and over root 2 its RMS. 0 Hz and
  // the bin at half the sample rate have no mirror image to share with.
  const std::size_t bins = length / 2 + 1;
  spectrum_.sampleRateHz = 1.0 / secondsPerSample;
  spectrum_.binHz = spectrum_.sampleRateHz / static_cast<double>(length);
  spectrum_.levelsDbv.resize(bins);
  std::vector<double>& levels = spectrum_.levelsDbv;
  const double shared = 2 / (weights.sum * weights.sum);  // (root 2 / sum) squared
  const auto lowest = static_cast<std::size_t>(
      std::ceil(static_cast<double>(ReachOfDc(window) * length) / static_cast<double>(used)));
  std::size_t peak = bins;
  double peakPower = 0;
  for (std::size_t k = 0; k < bins; ++k) {
    const double power = plan.out[k][0] * plan.out[k][0] + plan.out[k][1] * plan.out[k][1];
    const bool unshared = k == 0 || 2 * k == length;
    levels[k] = DbvOfSquare(power * (unshared ? shared / 2 : shared));
    if (k >= lowest && power > peakPower) {
      peakPower = power;
      peak = k;
    }
  }
  if (peak == bins || levels[peak] <= kSpectrumFloorDbv) return spectrum_;

  const double offset = OffsetOfPeak(plan.out, peak, bins, used, length, window);
  spectrum_.peak =
      SpectrumPeak{peak, (static_cast<double>(peak) + offset) * spectrum_.binHz, levels[peak]};
  return spectrum_;
}

std::string SpectrumCsvHeader() {
  return "freq_Hz,dBV";
}

std::string SpectrumCsvRows(const Spectrum& spectrum) {
  std::string text;
  text.reserve(spectrum.levelsDbv.size() * 20);
  for (std::size_t k = 0; k < spectrum.levelsDbv.size(); ++k) {
    text += NumberText(spectrum.FrequencyOf(k));
    text += ',';
    text += NumberText(spectrum.levelsDbv[k]);
    text += '\n';
  }
  return text;
}

std::string SpectrumPeakCsvHeader() {
  return "frame,peak_Hz,peak_dBV";
}

std::string SpectrumPeakCsvRow(std::uint64_t frame, const Spectrum& spectrum) {
  std::string row = std::to_string(frame) + ',';
  if (spectrum.peak) {
    row += NumberText(spectrum.peak->frequencyHz) + ',' + NumberText(spectrum.peak->levelDbv);
  } else {
    row += ',';
  }
  return row;
}

}  // namespace measure
