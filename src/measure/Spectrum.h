#pragma once
// The magnitude spectrum of a frame: every decoded sample in volts at the
// probe (through the input divider), its mean taken off, weighted by a window
// function, padded with zeros to a length FFTW transforms fast (a full cycle's
// 941 samples, a prime number, to 960) and transformed with FFTW. Levels are in dBV, RMS volts: the
// window's coherent gain is divided out, so a sine's peak bin reads the
// sine's RMS, exactly when the sine sits on a bin (the flat-top window loses
// at most 0.02 dB between bins, the Hann window 1.4 dB, the rectangular one
// 3.9 dB). The peak's frequency is interpolated between bins from the shape
// of the window's main lobe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace measure {

// The window functions offered: Hann for most uses, flat-top for reading
// levels, rectangular for signals whose periods fit the frame.
enum class SpectrumWindow { kHann, kFlatTop, kRectangular };

// The windows in the order they are offered.
inline constexpr SpectrumWindow kSpectrumWindows[] = {
    SpectrumWindow::kHann, SpectrumWindow::kFlatTop, SpectrumWindow::kRectangular};

// Its name on the command line and in the settings: "hann", "flattop", "rect".
std::string_view SpectrumWindowName(SpectrumWindow window);
std::optional<SpectrumWindow> SpectrumWindowByName(std::string_view name);

// The length a frame of `samples` is transformed at: the smallest one of
// at least `samples` whose only prime factors are 2, 3 and 5.
std::size_t SpectrumTransformLength(std::size_t samples);

// The level shown for a bin holding nothing at all.
inline constexpr double kSpectrumFloorDbv = -200.0;
// Fewer decoded samples than this give no spectrum.
inline constexpr std::size_t kSpectrumLeastSamples = 16;

struct SpectrumPeak {
  std::size_t bin = 0;     // the largest bin above the window's reach of DC
  double frequencyHz = 0;  // interpolated between bins
  double levelDbv = 0;     // the level of that bin
};

struct Spectrum {
  // The frame's sample rate; the bins reach half of it.
  double sampleRateHz = 0;
  // The spacing of the bins: the sample rate over the transform's length.
  double binHz = 0;
  // Bins 0 (0 Hz) to half the sample rate, in dBV; empty without a spectrum.
  std::vector<double> levelsDbv;
  // The largest bin, once it stands above the floor; none for a flat frame.
  std::optional<SpectrumPeak> peak;

  double FrequencyOf(std::size_t bin) const { return binHz * static_cast<double>(bin); }
};

// Computes spectra, keeping an FFTW plan for each transform length it has
// met, so a frame of a length seen before costs no planning. FFTW's planner serves one
// thread at a time: an analyser is used from one thread, and the program
// plans on one thread only (the window's, or the run's without a window).
class SpectrumAnalyser {
 public:
  SpectrumAnalyser();
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // The spectrum of samples[0] to samples[count - 1] (fewer when `samples`
  // ends first) taken `secondsPerSample` apart, in volts through
  // `dividerFactor`, with `window`. The result stays valid until the next call.
  const Spectrum& Analyse(std::span<const std::uint8_t> samples, std::size_t count,
                          double secondsPerSample, std::int32_t dividerFactor,
                          SpectrumWindow window);

  // How many plans it has made so far, and how many it keeps.
  std::size_t PlansMade() const { return plansMade_; }
  std::size_t PlansKept() const { return plans_.size(); }

 private:
  struct Plan;

  // A window function's weights for one number of samples, and their sum.
  struct Weights {
    SpectrumWindow window = SpectrumWindow::kHann;
    std::vector<double> values;
    double sum = 0;
    std::size_t transformLength = 0;  // SpectrumTransformLength of their number
  };

  Plan& PlanFor(std::size_t length);
  // The weights of `window` for `samples` samples, made once and kept: the
  // frames' lengths vary by a sample or two.
  const Weights& WeightsFor(SpectrumWindow window, std::size_t samples);

  std::map<std::size_t, std::unique_ptr<Plan>> plans_;
  std::size_t plansMade_ = 0;
  std::map<std::size_t, Weights> weights_;
  // Each converter code in volts through the divider last used.
  std::array<double, 256> volts_{};
  std::int32_t voltsFactor_ = 0;
  Spectrum spectrum_;
};

// One frame's spectrum as --spectrum prints it: the header "freq_Hz,dBV"
// and one row per bin, each ended by "\n"; with --frames, the header
// "frame,peak_Hz,peak_dBV" and one row per frame (empty fields without a
// peak). Headers and the peak's row come without their line end, as the
// --measure lines do; numbers have a dot whatever the locale.
std::string SpectrumCsvHeader();
std::string SpectrumCsvRows(const Spectrum& spectrum);
std::string SpectrumPeakCsvHeader();
std::string SpectrumPeakCsvRow(std::uint64_t frame, const Spectrum& spectrum);

}  // namespace measure
