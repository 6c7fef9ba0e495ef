#include "measure/Spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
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

double Sinc(double x) {
  if (std::abs(x) < 1e-12) return 1.0;
  const double angle = std::numbers::pi * x;
  return std::sin(angle) / angle;
}

// The magnitude the window gives a sine `offset` bins away from a bin's
// centre, relative: the window's transform about its middle.
double MainLobe(const CosineSum& window, double offset) {
  double sum = window.a[0] * Sinc(offset);
  for (std::size_t m = 1; m < window.terms; ++m) {
    const double shift = static_cast<double>(m);
    sum += window.a[m] / 2 * (Sinc(offset - shift) + Sinc(offset + shift));
  }
  return std::abs(sum);
}

// How far from the peak bin, toward its larger neighbour, a lone sine
// stands: the offset (0 to half a bin) at which the window's main lobe gives
// the neighbour and the peak the ratio measured between them.
double OffsetFromPeak(const CosineSum& window, double neighbourOverPeak) {
  const auto ratioAt = [&](double offset) {
    return MainLobe(window, 1 - offset) / MainLobe(window, offset);
  };
  double low = 0;
  double high = 0.5;
  if (neighbourOverPeak <= ratioAt(low)) return low;
  if (neighbourOverPeak >= ratioAt(high)) return high;
  // The ratio grows with the offset over this half bin.
  for (int step = 0; step < 40; ++step) {
    const double middle = (low + high) / 2;
    (ratioAt(middle) < neighbourOverPeak ? low : high) = middle;
  }
  return (low + high) / 2;
}

// How far (in bins, -0.5 to 0.5) a lone sine stands from the peak bin
// `peak` of the transform `bins`.
double OffsetOfPeak(const fftw_complex* bins, std::size_t peak, std::size_t count,
                    SpectrumWindow window) {
  const auto magnitude = [&](std::size_t k) { return std::hypot(bins[k][0], bins[k][1]); };
  const double left = peak > 0 ? magnitude(peak - 1) : 0;
  const double right = peak + 1 < count ? magnitude(peak + 1) : 0;
  // Without a window the neighbours' signs say on which side the sine
  // stands, where their sizes alone hardly differ near the bin's centre:
  // Jacobsen's estimate, exact for a lone sine.
  if (window == SpectrumWindow::kRectangular && peak > 0 && peak + 1 < count) {
    const std::complex<double> below(bins[peak - 1][0], bins[peak - 1][1]);
    const std::complex<double> centre(bins[peak][0], bins[peak][1]);
    const std::complex<double> above(bins[peak + 1][0], bins[peak + 1][1]);
    const std::complex<double> denominator = 2.0 * centre - below - above;
    if (std::abs(denominator) > 0) {
      return std::clamp(((below - above) / denominator).real(), -0.5, 0.5);
    }
  }
  // A window's main lobe spans both neighbours, and the larger one is on the
  // sine's side: the offset toward it from the two bins' ratio.
  const double side = right >= left ? 1.0 : -1.0;
  return side * OffsetFromPeak(CoefficientsOf(window), std::max(left, right) / magnitude(peak));
}

double Dbv(double rmsVolts) {
  constexpr double kFloorVolts = 1e-10;  // kSpectrumFloorDbv
  return 20 * std::log10(std::max(rmsVolts, kFloorVolts));
}

// Plans above this many lengths are dropped, the shortest first: a stream of
// odd frames must not make the cache grow without bound.
constexpr std::size_t kPlanLimit = 8;

}  // namespace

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

void SpectrumAnalyser::PrepareWindow(SpectrumWindow window, std::size_t length) {
  if (weightsWindow_ == window && weights_.size() == length) return;
  const CosineSum sum = CoefficientsOf(window);
  weights_.resize(length);
  weightsSum_ = 0;
  for (std::size_t n = 0; n < length; ++n) {
    const double phase =
        2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(length);
    double weight = 0;
    for (std::size_t m = 0; m < sum.terms; ++m) {
      const double sign = m % 2 == 0 ? 1.0 : -1.0;
      weight += sign * sum.a[m] * std::cos(static_cast<double>(m) * phase);
    }
    weights_[n] = weight;
    weightsSum_ += weight;
  }
  weightsWindow_ = window;
}

const Spectrum& SpectrumAnalyser::Analyse(std::span<const std::uint8_t> samples, std::size_t count,
                                          double secondsPerSample, std::int32_t dividerFactor,
                                          SpectrumWindow window) {
  const std::size_t length = std::min(count, samples.size());
  spectrum_.peak.reset();
  if (length < kSpectrumLeastSamples || !(secondsPerSample > 0)) {
    spectrum_.sampleRateHz = 0;
    spectrum_.binHz = 0;
    spectrum_.levelsDbv.clear();
    return spectrum_;
  }
  PrepareWindow(window, length);
  Plan& plan = PlanFor(length);

  // Volts at the probe, their mean taken off, weighted.
  double mean = 0;
  for (std::size_t n = 0; n < length; ++n) {
    plan.in[n] = SampleVolts(samples[n], dividerFactor);
    mean += plan.in[n];
  }
  mean /= static_cast<double>(length);
  for (std::size_t n = 0; n < length; ++n) plan.in[n] = (plan.in[n] - mean) * weights_[n];
  fftw_execute(plan.plan);

  // A sine on bin k gives |X[k]| = amplitude x (sum of weights) / 2: twice
  // that over the sum is its amplitude, and over root 2 its RMS. 0 Hz and
  // the bin at half the sample rate have no mirror image to share with.
  const std::size_t bins = length / 2 + 1;
  spectrum_.sampleRateHz = 1.0 / secondsPerSample;
  spectrum_.binHz = spectrum_.sampleRateHz / static_cast<double>(length);
  spectrum_.levelsDbv.resize(bins);
  std::vector<double>& levels = spectrum_.levelsDbv;
  const double scale = std::numbers::sqrt2 / weightsSum_;
  std::size_t peak = bins;
  double peakMagnitude = 0;
  for (std::size_t k = 0; k < bins; ++k) {
    const double magnitude = std::hypot(plan.out[k][0], plan.out[k][1]);
    const bool unshared = k == 0 || 2 * k == length;
    levels[k] = Dbv(magnitude * (unshared ? scale / std::numbers::sqrt2 : scale));
    if (k >= ReachOfDc(window) && magnitude > peakMagnitude) {
      peakMagnitude = magnitude;
      peak = k;
    }
  }
  if (peak == bins || levels[peak] <= kSpectrumFloorDbv) return spectrum_;

  const double offset = OffsetOfPeak(plan.out, peak, bins, window);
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
