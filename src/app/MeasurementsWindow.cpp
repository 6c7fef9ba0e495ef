#include "app/MeasurementsWindow.h"

#include <QAction>
#include <QClipboard>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/ErrorBox.h"
#include "ui/SettingsStore.h"

namespace app {

namespace {

constexpr char kGroup[] = "Measurements";
constexpr char kOpenKey[] = "Open";
constexpr char kLeftKey[] = "Left";
constexpr char kTopKey[] = "Top";
constexpr int kValuePixels = 22;
constexpr int kCaptionPixels = 13;
const QString kUnknown = QStringLiteral("\u2014");

struct Prefix {
  int exponent;
  const char* symbol;
};
constexpr std::array<Prefix, 7> kPrefixes = {
    {{-9, "n"}, {-6, "\u00b5"}, {-3, "m"}, {0, ""}, {3, "k"}, {6, "M"}, {9, "G"}}};

QString Known(const std::optional<double>& value, const QString& unit, const QLocale& locale) {
  return value ? QuantityText(*value, unit, locale) : kUnknown;
}

}  // namespace

QString QuantityText(double value, const QString& unit, const QLocale& locale) {
  if (value == 0 || !std::isfinite(value)) {
    return locale.toString(0) + QStringLiteral(" ") + unit;
  }
  // Four significant digits: `digits` from 1000 to 9999 times 10^(magnitude - 3).
  int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
  auto digits = std::llround(std::abs(value) / std::pow(10.0, magnitude - 3));
  if (digits >= 10000) {  // rounded up into one more digit (999.96 -> 1000)
    digits /= 10;
    ++magnitude;
  }
  // The prefix that leaves one to three digits before the decimal point.
  const int exponent = std::clamp(magnitude >= 0 ? magnitude / 3 * 3 : -((2 - magnitude) / 3) * 3,
                                  kPrefixes.front().exponent, kPrefixes.back().exponent);
  const int decimals = std::clamp(3 - (magnitude - exponent), 0, 3);
  const double scaled =
      std::copysign(static_cast<double>(digits), value) * std::pow(10.0, magnitude - 3 - exponent);
  const auto prefix = std::find_if(kPrefixes.begin(), kPrefixes.end(),
                                   [&](const Prefix& p) { return p.exponent == exponent; });
  return locale.toString(scaled, 'f', decimals) + QStringLiteral(" ") +
         QString::fromUtf8(prefix->symbol) + unit;
}

MeasurementsWindow::MeasurementsWindow(const QLocale& locale, QWidget* owner)
    : QWidget(owner, Qt::Tool), locale_(locale) {
  setWindowTitle(QStringLiteral("Tarvix Measurements"));
  setObjectName(QStringLiteral("measurementsWindow"));
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(16);
  QFont captionFont = font();
  captionFont.setPixelSize(kCaptionPixels);
  QFont valueFont = font();
  valueFont.setPixelSize(kValuePixels);
  valueFont.setBold(true);
  for (std::size_t i = 0; i < kRows; ++i) {
    captions_[i] = new QLabel(this);
    captions_[i]->setFont(captionFont);
    values_[i] = new QLabel(this);
    values_[i]->setFont(valueFont);
    values_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "-888.8 mV" at once, so the window does not jump.
    values_[i]->setMinimumWidth(QFontMetrics(valueFont).horizontalAdvance("-888.8 mV") + 8);
    grid->addWidget(captions_[i], static_cast<int>(i), 0);
    grid->addWidget(values_[i], static_cast<int>(i), 1);
  }
  ShowFrame({});
  for (QLabel* value : values_) value->setText(kUnknown);

  auto* copy = new QAction(tr("Copy"), this);
  copy->setShortcut(QKeySequence::Copy);
  connect(copy, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(Text()); });
  addAction(copy);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString MeasurementsWindow::Text() const {
  QString text;
  for (std::size_t i = 0; i < kRows; ++i) {
    if (captions_[i]->isVisibleTo(this)) {
      text += captions_[i]->text() + u'\t' + values_[i]->text() + u'\n';
    }
  }
  return text;
}

void MeasurementsWindow::Show(Row row, const QString& caption, const QString& value) {
  CaptionLabel(row)->setText(caption);
  CaptionLabel(row)->show();
  if (ValueLabel(row)->text() != value) ValueLabel(row)->setText(value);
  ValueLabel(row)->show();
}

void MeasurementsWindow::HideAllRows() {
  for (std::size_t i = 0; i < kRows; ++i) {
    captions_[i]->hide();
    values_[i]->hide();
  }
}

void MeasurementsWindow::ShowFrame(const measure::Measurements& values) {
  const QString volts = QStringLiteral("V");
  CaptionLabel(Row::kLastRow)->hide();
  ValueLabel(Row::kLastRow)->hide();
  Show(Row::kMean, tr("Mean"), QuantityText(values.meanVolts, volts, locale_));
  Show(Row::kMinimum, tr("Minimum"), QuantityText(values.minVolts, volts, locale_));
  Show(Row::kMaximum, tr("Maximum"), QuantityText(values.maxVolts, volts, locale_));
  Show(Row::kPeakToPeak, tr("Peak-to-peak"), QuantityText(values.peakToPeakVolts, volts, locale_));
  Show(Row::kRms, tr("RMS"), QuantityText(values.rmsVolts, volts, locale_));
  Show(Row::kFrequency, tr("Frequency"), Known(values.frequencyHz, QStringLiteral("Hz"), locale_));
  Show(Row::kPeriod, tr("Period"), Known(values.periodSeconds, QStringLiteral("s"), locale_));
  Show(Row::kDuty, tr("Duty cycle"),
       values.dutyPercent ? locale_.toString(*values.dutyPercent, 'f', 1) + QStringLiteral(" %")
                          : kUnknown);
}

void MeasurementsWindow::StartRows() {
  rowCount_ = 0;
  rowsMinimum_ = rowsMaximum_ = rowsSum_ = 0;
  HideAllRows();
  for (const Row row : {Row::kLastRow, Row::kMinimum, Row::kMaximum, Row::kMean}) {
    Show(row, QString(), kUnknown);
  }
  CaptionLabel(Row::kLastRow)->setText(tr("Last row"));
  CaptionLabel(Row::kMinimum)->setText(tr("Minimum"));
  CaptionLabel(Row::kMaximum)->setText(tr("Maximum"));
  CaptionLabel(Row::kMean)->setText(tr("Mean of rows"));
}

void MeasurementsWindow::AddRow(double volts) {
  if (rowCount_ == 0) rowsMinimum_ = rowsMaximum_ = volts;
  ++rowCount_;
  rowsMinimum_ = std::min(rowsMinimum_, volts);
  rowsMaximum_ = std::max(rowsMaximum_, volts);
  rowsSum_ += volts;
  const QString unit = QStringLiteral("V");
  Show(Row::kLastRow, tr("Last row"), QuantityText(volts, unit, locale_));
  Show(Row::kMinimum, tr("Minimum"), QuantityText(rowsMinimum_, unit, locale_));
  Show(Row::kMaximum, tr("Maximum"), QuantityText(rowsMaximum_, unit, locale_));
  Show(Row::kMean, tr("Mean of rows"),
       QuantityText(rowsSum_ / static_cast<double>(rowCount_), unit, locale_));
}

QString MeasurementsWindow::ValueText(Row row) const {
  return ValueLabel(row)->isVisibleTo(this) ? ValueLabel(row)->text() : QString();
}

QString MeasurementsWindow::Caption(Row row) const {
  return CaptionLabel(row)->isVisibleTo(this) ? CaptionLabel(row)->text() : QString();
}

void MeasurementsWindow::showEvent(QShowEvent* event) {
  // First shown: beside the main window, unless a place was restored.
  if (!placed_ && parentWidget()) {
    const QRect owner = parentWidget()->frameGeometry();
    move(owner.right() + 8, owner.top());
    placed_ = true;
  }
  QWidget::showEvent(event);
  emit visibilityChanged(true);
}

void MeasurementsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit visibilityChanged(false);
}

void MeasurementsWindow::RestorePlacement() {
  try {
    const ui::SettingsStore store;
    const QString open = store.ReadText(kGroup, kOpenKey);
    bool leftOk = false;
    bool topOk = false;
    const int left = store.ReadText(kGroup, kLeftKey).toInt(&leftOk);
    const int top = store.ReadText(kGroup, kTopKey).toInt(&topOk);
    if (leftOk && topOk) {
      move(left, top);
      placed_ = true;
    }
    if (open == QStringLiteral("true")) show();
  } catch (const ui::AppError&) {
    // A faulty group keeps the defaults: closed, beside the main window.
  }
}

void MeasurementsWindow::SavePlacement() const {
  try {
    ui::SettingsStore store;
    store.WriteText(kGroup, kOpenKey,
                    isVisible() ? QStringLiteral("true") : QStringLiteral("false"));
    if (placed_) {
      store.WriteText(kGroup, kLeftKey, QString::number(pos().x()));
      store.WriteText(kGroup, kTopKey, QString::number(pos().y()));
    }
    store.Commit();
  } catch (const ui::AppError& error) {
    std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(ui::ErrorLineText(error)));
  }
}

}  // namespace app
