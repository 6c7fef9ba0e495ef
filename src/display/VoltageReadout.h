#pragma once
// The large digital voltage readout.

#include <QChar>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>

#include "ui/ColourSwatch.h"

namespace display {

// The input divider's factors, in the order of their buttons.
inline constexpr std::array<std::int32_t, 3> kDividerFactors = {1, 10, 100};

// The large digital readout at the top of the right-hand panel. It shows a
// mean sample value in volts through the input divider's factor, in the
// colours of the Options dialog's two swatches as they are at each update.
// No bevel, bold 32-pixel digits centred, black with yellow digits and no
// text until the first reading.
//
// Assistive technology reads its name with the reading ("Voltage 0.716 V")
// and its value in volts, both following the digits. (It takes no focus: a
// QLabel that does keeps a text editor behind its text.)
class VoltageReadout : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kWidth = 159;
  static constexpr int kHeight = 41;

  explicit VoltageReadout(const QLocale& locale, QWidget* parent = nullptr);

  // Binds the swatches whose colours every update reads (not owned; may be
  // destroyed first, then the shown colours stay).
  void BindColours(const ui::ColourSwatch* background, const ui::ColourSwatch* digits);

  // The input divider's factor: 0 at start, 1 once a device is configured,
  // otherwise the factor of the divider button pressed last.
  std::int32_t VoltageMultiplier() const { return voltageMultiplier_; }
  void SetVoltageMultiplier(std::int32_t factor) { voltageMultiplier_ = factor; }

  // Shows the mean sample `x` in volts, with the locale's decimal separator
  // and the current factor, in the swatches' current colours, marked "OVER"
  // when `clipped` (the converter met an end of its range, so the reading
  // may fall short of the input). Changes only what differs from what is
  // shown, so a steady reading repaints nothing.
  void ShowVoltage(double x, bool clipped = false);
  // Whether the reading shown is marked as clipped.
  bool Clipped() const { return overRange_->isVisibleTo(this); }

  QColor backgroundColour() const;
  QColor digitsColour() const;

  // The reading shown, in volts; 0 before the first.
  double Volts() const { return volts_; }
  // What assistive technology reads: the accessible name with the reading
  // and its unit once there is one, and whether it is over range.
  QString SpokenText() const;

 private:
  QLocale locale_;
  double volts_ = 0;
  std::int32_t voltageMultiplier_ = 0;
  // "OVER", small and red in the top left corner, while the reading is clipped.
  QLabel* overRange_ = nullptr;
  QPointer<const ui::ColourSwatch> background_;
  QPointer<const ui::ColourSwatch> digits_;
};

}  // namespace display
