#pragma once
// The spectrum's picture: levels in dBV over frequency from 0 Hz to half the
// sample rate, the peak marked, its frequency and level written at the top
// left, and a marker that follows the mouse (or the arrow keys) with its
// frequency and level at the top right.
//
// Cheap enough for every frame: the axes, grid and their labels are drawn
// once for each size and range and kept; a new spectrum only puts back the
// grid's pixels where the last line was and the new one is not, and sets
// the new line's pixels, one vertical run per pixel column, into the kept
// picture, which the paint then shows as it is. The two texts are labels that change only with
// their text.

#include <QImage>
#include <QLocale>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "measure/Spectrum.h"

class QLabel;

namespace display {

// The level axis spans this many decibels below its top, eight divisions
// of 10 dB: from above the converter's full scale (about 1 dB below the top
// at each divider) to where its own noise floor lies (an 8-bit converter's
// per bin about 77 dB below full scale), which stays at the bottom edge.
inline constexpr double kSpectrumRangeDb = 80.0;

// A frequency as the plot writes it: "113.0 Hz", "1.250 kHz".
QString FrequencyText(double hertz, const QLocale& locale);
// A level as the plot writes it: "-6.11 dBV".
QString LevelText(double dbv, const QLocale& locale);

class SpectrumPlot : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumPlot(const QLocale& locale, QWidget* parent = nullptr);

  // Shows `spectrum`'s bins and peak, the level axis from `topDbv` down by
  // kSpectrumRangeDb. A spectrum without bins clears the picture.
  void SetSpectrum(const measure::Spectrum& spectrum, double topDbv);

  // The bin the marker stands on, if it is shown.
  std::optional<std::size_t> MarkerBin() const { return marker_; }
  // "Peak 113.0 Hz  -6.11 dBV", or empty without a peak; the marker's
  // "Marker 500.0 Hz  -40.20 dBV", or empty while it is hidden.
  QString PeakText() const;
  QString MarkerText() const;
  double TopDbv() const { return topDbv_; }
  std::size_t BinCount() const { return levels_.size(); }

  // Where in the widget a frequency and a level lie, and the bin nearest to
  // an x position (nothing outside the plot).
  double XOfFrequency(double hertz) const;
  double YOfLevel(double dbv) const;
  std::optional<std::size_t> BinAt(double x) const;

  // The picture as the next paint shows it (grid, labels of the axes and
  // the line), in device pixels.
  const QImage& Picture();

  QSize sizeHint() const override { return {400, 260}; }
  QSize minimumSizeHint() const override { return {260, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Left and Right move the marker a bin (with Shift ten), Home puts it on
  // the peak, Escape hides it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // One pixel column's run of the line, in device pixels.
  struct Run {
    int x;
    int top;
    int bottom;
  };

  QRect PlotArea() const;
  double Nyquist() const;
  // Draws the axes, grid and labels for the current size, range and pixel
  // ratio when they changed, and returns true: the picture then starts again
  // from them.
  bool PrepareBackground();
  // Reads which rows and columns of the background carry the grid.
  void LearnGrid();
  // Puts back the grid under the runs drawn last and draws the new line;
  // true when the axes were drawn anew.
  bool Compose();
  void MoveMarker(std::optional<std::size_t> bin);
  void ShowTexts();

  QLocale locale_;
  std::vector<double> levels_;
  double sampleRateHz_ = 0;
  double binHz_ = 0;
  std::optional<measure::SpectrumPeak> peak_;
  double topDbv_ = 10;
  std::optional<std::size_t> marker_;

  QImage background_;  // axes, grid and labels, device pixels
  QImage picture_;     // the background with the line
  // What the background was drawn for.
  QSize backgroundSize_;
  qreal backgroundRatio_ = 0;
  double backgroundNyquist_ = -1;
  double backgroundTop_ = 0;
  bool composed_ = false;  // the picture shows the levels held
  // The line's run in each column of the picture now (an empty one, its
  // top past its bottom, where there is none), and the peak's mark.
  std::vector<int> shownTop_;
  std::vector<int> shownBottom_;
  std::optional<Run> peakMark_;
  // The background's grid rows and columns (1 where the grid runs), and
  // whether they tell every pixel of the plot.
  std::vector<std::uint8_t> gridRows_;
  std::vector<std::uint8_t> gridColumns_;
  bool plainGround_ = false;
  // Reused from spectrum to spectrum: each column's run being built.
  std::vector<int> columnTop_;
  std::vector<int> columnBottom_;

  QLabel* peakLabel_ = nullptr;
  QLabel* markerLabel_ = nullptr;
  // What the two labels show, rounded as they show it.
  std::optional<std::pair<long long, long long>> peakShown_;
  std::optional<std::pair<long long, long long>> markerShown_;
};

}  // namespace display
