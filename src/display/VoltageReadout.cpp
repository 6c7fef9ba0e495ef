#include "display/VoltageReadout.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFont>
#include <QPalette>
#include <cmath>

namespace display {

namespace {

// Text of a signed number of thousandths: "-12.549" for -12549.
QString FromThousandths(std::int64_t thousandths, QChar decimalSeparator) {
  const bool negative = thousandths < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(thousandths)
                                           : static_cast<std::uint64_t>(thousandths);
  QString text;
  if (negative) text += QLatin1Char('-');
  text += QString::number(magnitude / 1000);
  text += decimalSeparator;
  text += QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
  return text;
}

// Rounds num / den (den > 0) to the nearest integer, halves away from zero.
std::int64_t RoundedQuotient(std::int64_t num, std::int64_t den) {
  const std::int64_t magnitude = (std::llabs(num) * 2 + den) / (2 * den);
  return num < 0 ? -magnitude : magnitude;
}

// Assistive technology's view of the readout: a text whose name carries the
// reading, with the reading in volts as its value. Read only.
class ReadoutAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ReadoutAccessible(VoltageReadout* readout)
      : QAccessibleWidget(readout, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return Readout()->SpokenText();
    if (kind == QAccessible::Value) return Readout()->text();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
  }

  QVariant currentValue() const override { return Readout()->Volts(); }
  void setCurrentValue(const QVariant& /*value*/) override {}
  // The reach of the 1:100 divider, the widest.
  QVariant maximumValue() const override { return 127.0 / 255.0 * 2.5 * 100; }
  QVariant minimumValue() const override { return -128.0 / 255.0 * 2.5 * 100; }
  QVariant minimumStepSize() const override { return 0.001; }

 private:
  VoltageReadout* Readout() const { return static_cast<VoltageReadout*>(widget()); }
};

QAccessibleInterface* ReadoutAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* readout = qobject_cast<VoltageReadout*>(object)) return new ReadoutAccessible(readout);
  return nullptr;
}

void InstallReadoutAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(ReadoutAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

QString FormatVoltage(double x, std::int32_t multiplier, QChar decimalSeparator) {
  // The means are multiples of 1/16 (scope) or 1/4 (recorder). For those the
  // reading is (2032 - 16x) * multiplier / 1632 volts exactly, so its
  // thousandths round exactly in integers, including the exact halves (the
  // bound on x keeps the products within 64 bits).
  const double sixteenths = x * 16.0;  // exact: a power-of-two scale
  if (std::fabs(x) <= 65536.0 && std::floor(sixteenths) == sixteenths) {
    const auto counts = 2032 - static_cast<std::int64_t>(sixteenths);
    return FromThousandths(RoundedQuotient(counts * multiplier * 1000, 1632), decimalSeparator);
  }

  // Any other value has an unambiguous nearest thousandth.
  const double volts = (127.0 - x) / 255.0 * 2.5 * multiplier;
  if (!std::isfinite(volts)) {
    if (std::isnan(volts)) return QStringLiteral("NAN");
    return volts < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  }
  const double thousandths = std::round(volts * 1000.0);  // halves away from zero
  if (std::fabs(thousandths) < 9.0e15) {
    return FromThousandths(static_cast<std::int64_t>(thousandths), decimalSeparator);
  }
  QString text = QString::asprintf("%.3f", volts);
  text.replace(QLatin1Char('.'), decimalSeparator);
  return text;
}

QString FormatVoltage(double x, std::int32_t multiplier, const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  return FormatVoltage(x, multiplier, separator.isEmpty() ? QChar('.') : separator.front());
}

VoltageReadout::VoltageReadout(const QLocale& locale, QWidget* parent)
    : QLabel(parent), locale_(locale) {
  InstallReadoutAccessibility();
  setFixedSize(kWidth, kHeight);
  setFrameStyle(QFrame::NoFrame);
  setAlignment(Qt::AlignCenter);
  QFont digitsFont(QStringLiteral("Liberation Sans"));
  digitsFont.setBold(true);
  digitsFont.setPixelSize(32);
  setFont(digitsFont);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::black);
  colours.setColor(QPalette::WindowText, Qt::yellow);
  setPalette(colours);

  overRange_ = new QLabel(QStringLiteral("OVER"), this);
  overRange_->setObjectName(QStringLiteral("overRange"));
  QFont markFont(QStringLiteral("Liberation Sans"));
  markFont.setBold(true);
  markFont.setPixelSize(9);
  overRange_->setFont(markFont);
  QPalette markColours = overRange_->palette();
  markColours.setColor(QPalette::WindowText, Qt::red);
  overRange_->setPalette(markColours);
  overRange_->adjustSize();
  overRange_->move(3, 1);
  overRange_->hide();
}

void VoltageReadout::BindColours(const ui::ColourSwatch* background,
                                 const ui::ColourSwatch* digits) {
  background_ = background;
  digits_ = digits;
}

QColor VoltageReadout::backgroundColour() const {
  return palette().color(QPalette::Window);
}

QColor VoltageReadout::digitsColour() const {
  return palette().color(QPalette::WindowText);
}

void VoltageReadout::ShowVoltage(double x, bool clipped) {
  if (Clipped() != clipped) {
    overRange_->setVisible(clipped);
    setAccessibleDescription(clipped ? tr("Over range: the converter clipped the input")
                                     : QString());
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
  }
  const QString reading = FormatVoltage(x, voltageMultiplier_, locale_);
  const QColor background = background_ ? background_->brushColor() : backgroundColour();
  const QColor digits = digits_ ? digits_->brushColor() : digitsColour();
  if (text() != reading) {
    volts_ = (127.0 - x) / 255.0 * 2.5 * voltageMultiplier_;
    setText(reading);
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleValueChangeEvent valued(this, volts_);
    QAccessible::updateAccessibility(&valued);
  }
  if (backgroundColour() != background || digitsColour() != digits) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, digits);
    setPalette(colours);
  }
}

QString VoltageReadout::SpokenText() const {
  if (text().isEmpty()) return accessibleName();
  QString reading = text() + QStringLiteral(" V");
  if (Clipped()) reading += tr(", over range");
  return accessibleName().isEmpty() ? reading : accessibleName() + u' ' + reading;
}

}  // namespace display
