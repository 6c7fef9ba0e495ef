#include "display/VoltageReadout.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFont>
#include <QPalette>
#include <cmath>
#include <string>

#include "measure/VoltageText.h"

namespace display {

namespace {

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

// The locale's decimal separator, "." when it gives none.
std::string DecimalSeparator(const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  return separator.isEmpty() ? std::string(".") : QString(separator.front()).toStdString();
}

void InstallReadoutAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(ReadoutAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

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
  const QString reading = QString::fromStdString(
      measure::FormatVoltage(x, voltageMultiplier_, DecimalSeparator(locale_)));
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
