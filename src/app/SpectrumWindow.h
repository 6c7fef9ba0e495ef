#pragma once
// The Spectrum window (View > Spectrum, F7): beside the main window, the
// magnitude spectrum of every scope frame drawn, in dBV at the probe, with
// the window function chosen in it (Hann, flat-top, rectangular), the peak
// written on it and a marker that follows the mouse. It shows what it is
// given, so it stands still while the scope is OFF or after a single shot;
// a frame is analysed only while the window shows. Whether it is open, its
// place and size and the window function are kept in the settings file's
// [Spectrum] group; it opens beside the main window where the screen has
// room and is kept inside the screen.

#include <QLocale>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "measure/Spectrum.h"

class QComboBox;

namespace display {
class SpectrumPlot;
}

namespace app {

class SpectrumWindow : public QWidget {
  Q_OBJECT
 public:
  SpectrumWindow(const QLocale& locale, QWidget* owner);

  // A scope frame drawn: its entries (the first `decodedCount` decoded), the
  // time per sample and the divider's factor. Analysed at once while the
  // window shows, when it opens otherwise.
  void ShowFrame(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                 double secondsPerSample, std::int32_t dividerFactor);

  measure::SpectrumWindow WindowFunction() const;
  // Chooses the window function as the choice in the window does.
  void SetWindowFunction(measure::SpectrumWindow window);

  display::SpectrumPlot& Plot() const { return *plot_; }
  // The top of the level axis for a divider: full scale rounded up to 10 dB.
  static double TopDbv(std::int32_t dividerFactor);

  // Opens it as it was left: when the settings say it was open, at its
  // place and size, with its window function. Called once the main window
  // shows, so that it is placed against the main window where that stands.
  void RestorePlacement();
  // Keeps whether it is open, where it stands and the window function. A
  // failure goes to stderr: the place of a window is not worth a box.
  void SavePlacement() const;

 signals:
  void visibilityChanged(bool visible);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The frame as ShowFrame took it, kept to be analysed again when the
  // window function changes or the window opens.
  struct KeptFrame {
    std::vector<std::uint8_t> samples;
    std::size_t decodedCount = 0;
    double secondsPerSample = 0;
    std::int32_t dividerFactor = 1;
  };

  void Refresh();
  // Where it stands as it shows (see the definition).
  void Place();

  QComboBox* windowChoice_ = nullptr;
  display::SpectrumPlot* plot_ = nullptr;
  measure::SpectrumAnalyser analyser_;
  KeptFrame frame_;
  bool haveFrame_ = false;
  bool stale_ = false;  // the plot does not show the kept frame yet
  bool placed_ = false;
};

}  // namespace app
