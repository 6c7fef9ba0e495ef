#pragma once
// The large digital voltage readout (Panel4) and the conversion of a mean
// sample value to the volts it shows.

#include <QChar>
#include <QLabel>
#include <QString>
#include <cstdint>

namespace ui {
class ColourSwatch;
}

namespace display {

// The volts for the mean sample `x` through the divider `multiplier`:
// (127 - x) / 255 * 2.5 * multiplier, in fixed notation with three decimals
// and `decimalSeparator`; exact halves of a thousandth round away from zero,
// and a reading that rounds to zero shows without a sign ("0.000").
QString FormatVoltage(double x, std::int32_t multiplier, QChar decimalSeparator);

// The readout panel: no bevel, bold 32-pixel digits centred, black with
// yellow digits and no text until the first reading.
class ReadoutPanel : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kWidth = 159;
  static constexpr int kHeight = 41;

  explicit ReadoutPanel(QWidget* parent = nullptr);

  QColor backgroundColour() const;
  QColor digitsColour() const;
  // Changes only what differs from what is shown, so a steady reading
  // repaints nothing.
  void ShowReading(const QString& text, const QColor& background, const QColor& digits);
};

// Binds the readout to its panel and to the Options dialog's swatches, whose
// colours are read at every update.
void BindReadout(ReadoutPanel* panel4, const ui::ColourSwatch* background,
                 const ui::ColourSwatch* digits);

// Shows the mean sample `x` in volts, with the regional decimal separator and
// the current divider factor, in the swatches' current colours.
void ShowVoltage(double x);

}  // namespace display
