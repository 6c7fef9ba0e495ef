/*
 * Turns scope frames, cursor readouts and recorder rows into a grid of captioned labels and
 * tab-separated text for the clipboard. ShowFrame, ShowCursors, StartRows and AddRow just store
 * their input and call Changed, which marks the labels stale and either refreshes, starts a timer
 * or leaves the work for later. Refresh does the measuring and fills the rows through Show, and
 * ShowOnlyRowsShown then applies their visibility. The text getters and showEvent refresh first
 * when stale, so they don't depend on the timer. SetCoverableArea belongs before RestorePlacement,
 * which may open the window and so place it at once.
 */
#include "app/MeasurementsWindow.h"

#include <QAction>
#include <QClipboard>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/ErrorBox.h"
#include "ui/SettingsStore.h"
#include "ui/WindowPlacement.h"

namespace app {

namespace {

// RestorePlacement and SavePlacement share these names; changing one makes places already saved
// under the old name unreadable.
constexpr char kGroup[] = "Measurements";
constexpr char kOpenKey[] = "Open";
constexpr char kLeftKey[] = "Left";
constexpr char kTopKey[] = "Top";
constexpr int kValuePixels = 22;
constexpr int kCaptionPixels = 13;
// Also a marker: Show compares a value with it and copies an empty field in its place.
const QString kUnknown = QStringLiteral("\u2014");

struct Prefix {
  int exponent;
  const char* symbol;
};
// Exponents rise in steps of three without a gap, since QuantityText clamps to the first and last
// entry and expects to find each multiple of three between them. The symbols are read as UTF-8.
constexpr std::array<Prefix, 7> kPrefixes = {
    {{-9, "n"}, {-6, "\u00b5"}, {-3, "m"}, {0, ""}, {3, "k"}, {6, "M"}, {9, "G"}}};

}  // namespace

// Rounds to four digits first and picks the prefix afterwards, so a value that rounds up changes
// prefix too. 49.987 Hz has magnitude 1 and digits 4999, so exponent 0 and two decimals give
// "49.99 Hz"; 0.05 V has magnitude -2 and digits 5000, so exponent -3 gives "50.00 mV".
QString QuantityText(double value, const QString& unit, const QLocale& locale) {
  // These have no finite logarithm, so they must leave before the magnitude is cast to int.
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
  // Within the prefix range this gives one to three decimals. Beyond it the clamp takes over:
  // 12.34e-12 keeps the n prefix with three decimals and reads 0.012, while 1.234e12 reads 1234
  // with G and no decimals.
  const int decimals = std::clamp(3 - (magnitude - exponent), 0, 3);
  // Scales the rounded digits, not the value, so the text can't round a second time; copysign
  // brings back the sign that abs took away.
  const double scaled =
      std::copysign(static_cast<double>(digits), value) * std::pow(10.0, magnitude - 3 - exponent);
  const auto prefix = std::find_if(kPrefixes.begin(), kPrefixes.end(),
                                   [&](const Prefix& p) { return p.exponent == exponent; });
  return locale.toString(scaled, 'f', decimals) + QStringLiteral(" ") +
         QString::fromUtf8(prefix->symbol) + unit;
}

// Finds how many decimals leave four significant digits, then formats the value itself. 0.02 has
// magnitude -2, so five decimals give 0.02000. From 1000 up there are no decimals and the whole
// integer part stays, so 12345 is not cut to four digits.
QString BaseUnitNumber(double value, const QLocale& locale) {
  if (!std::isfinite(value)) return {};
  if (value == 0) return locale.toString(0);
  int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
  const auto digits = std::llround(std::abs(value) / std::pow(10.0, magnitude - 3));
  // Without this step 999.96 would keep one decimal and read 1000.0, five digits; with magnitude 3
  // it reads 1000.
  if (digits >= 10000) ++magnitude;  // rounded up into one more digit
  QLocale plain = locale;
  plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
  return plain.toString(value, 'f', std::max(0, 3 - magnitude));
}

// Builds a caption and a value label for each Row, the enumerator's number being the grid line, so
// the order of the enum is the order on screen. The labels, the timer and the action are children
// of the window, which deletes them.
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
    // One size for every value it may show, fixed, so that new digits never
    // lay the window out again nor make it jump.
    const QFontMetrics metrics(valueFont);
    int width = 0;
    // The size is fixed from these samples, so a new unit or wording that runs wider has to be
    // added here or it will be cut off.
    for (const QString& widest : {QStringLiteral("-888.8 mV"), QStringLiteral("888.8 kHz"),
                                  QStringLiteral("888.8 ms"), tr("over range")}) {
      width = std::max(width, metrics.horizontalAdvance(widest));
    }
    values_[i]->setFixedSize(width + 8, metrics.height());
    grid->addWidget(captions_[i], static_cast<int>(i), 0);
    grid->addWidget(values_[i], static_cast<int>(i), 1);
  }
  refreshLater_ = new QTimer(this);
  refreshLater_->setSingleShot(true);
  connect(refreshLater_, &QTimer::timeout, this, [this] {
    // The window may have been closed, or a getter may have refreshed, since the timer was
    // started.
    if (stale_ && isVisible()) Refresh();
  });
  // Must follow the creation of the timer, which Refresh stops. It fills in the captions and hides
  // the recorder and cursor rows before the window is first seen.
  Refresh();

  auto* copy = new QAction(tr("Copy"), this);
  copy->setShortcut(QKeySequence::Copy);
  connect(copy, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(Text()); });
  addAction(copy);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Joins the lines Show prepared, each ending in a newline, the last one too.
QString MeasurementsWindow::Text() {
  if (stale_) Refresh();
  QString text;
  for (std::size_t i = 0; i < kRows; ++i) {
    // Asks whether the row would show if the window did; isVisible would be false for each row
    // while the window is closed, and the text would be empty.
    if (captions_[i]->isVisibleTo(this)) text += copied_[i] + u'\n';
  }
  return text;
}

// Labels change only where their text does, and rows appear or go only when
// the mode changes: each change costs the window a new layout.
void MeasurementsWindow::Show(Row row, const QString& caption, const QString& value,
                              const QString& unit, std::optional<double> number) {
  if (CaptionLabel(row)->text() != caption) CaptionLabel(row)->setText(caption);
  if (ValueLabel(row)->text() != value) ValueLabel(row)->setText(value);
  const auto index = static_cast<std::size_t>(row);
  // Only a mark; the labels are shown or hidden later, in ShowOnlyRowsShown.
  shown_[index] = true;
  if (unit.isEmpty()) {  // a value in words is copied as it reads
    copied_[index] = caption + u'\t' + (value == kUnknown ? QString() : value);
  } else {
    // The number goes out unscaled to match the unit in the caption: a mean of 0.05 V shows as
    // "50.00 mV" but is copied as "Mean (V)", a tab and "0.05000".
    copied_[index] = caption + QStringLiteral(" (") + unit + QStringLiteral(")\t") +
                     (number ? BaseUnitNumber(*number, locale_) : QString());
  }
}

// Expects shown_ to be complete: Refresh clears it, Show marks the rows of the current mode, and a
// row left unmarked is hidden here.
void MeasurementsWindow::ShowOnlyRowsShown() {
  for (std::size_t i = 0; i < kRows; ++i) {
    if (captions_[i]->isVisibleTo(this) != shown_[i]) captions_[i]->setVisible(shown_[i]);
    if (values_[i]->isVisibleTo(this) != shown_[i]) values_[i]->setVisible(shown_[i]);
  }
}

// Copies the samples, as a span doesn't own them and measuring may happen long after the call. The
// stored frame is reused, so its vector can keep its memory from frame to frame.
void MeasurementsWindow::ShowFrame(std::span<const std::uint8_t> samples, std::size_t decodedCount,
                                   std::size_t start, double secondsPerSample,
                                   std::int32_t dividerFactor, std::int32_t zeroAdjust) {
  if (!shownFrame_) shownFrame_.emplace();
  shownFrame_->samples.assign(samples.begin(), samples.end());
  shownFrame_->decodedCount = decodedCount;
  shownFrame_->start = start;
  shownFrame_->secondsPerSample = secondsPerSample;
  shownFrame_->dividerFactor = dividerFactor;
  shownFrame_->zeroAdjust = zeroAdjust;
  // Drops the old measurements so that the next Refresh measures this frame. Frames replaced
  // before a refresh are never measured.
  frame_.reset();
  recorderMode_ = false;
  Changed();
}

// Leaves frame_ alone, so moving a cursor doesn't measure the frame again. Hidden cursors that
// stay hidden cause no refresh.
void MeasurementsWindow::ShowCursors(const std::optional<display::CursorReadout>& readout) {
  if (!readout && !cursors_) return;
  cursors_ = readout;
  Changed();
}

// The one place that turns recorder mode on; the next ShowFrame turns it off. lastRow_ may keep an
// old value, since Refresh ignores it while rowCount_ is zero.
void MeasurementsWindow::StartRows() {
  recorderMode_ = true;
  rowCount_ = 0;
  rowsMinimum_ = rowsMaximum_ = rowsSum_ = 0;
  Changed();
}

void MeasurementsWindow::AddRow(double volts) {
  // The first row sets both limits; starting from zero, the minimum of all-positive rows would
  // stay 0. Rows of 5 and 3 give minimum 3, maximum 5 and sum 8, hence a mean of 4.
  if (rowCount_ == 0) rowsMinimum_ = rowsMaximum_ = volts;
  ++rowCount_;
  rowsMinimum_ = std::min(rowsMinimum_, volts);
  rowsMaximum_ = std::max(rowsMaximum_, volts);
  rowsSum_ += volts;
  lastRow_ = volts;
  Changed();
}

// The labels follow while the window is open, at most ten times a second
// (text shaped and a second window flushed on every frame would cost the
// window's thread more than the frame itself); the latest change is always
// shown. A closed one catches up when it opens, so a frame costs it nothing.
void MeasurementsWindow::Changed() {
  stale_ = true;
  // A running timer needs no restart, as its Refresh will read the newest state; restarting it on
  // each frame could put the refresh off for ever.
  if (!isVisible() || refreshLater_->isActive()) return;
  // With no refresh timed yet the full interval counts as passed, so the first one isn't delayed.
  const auto since = std::chrono::milliseconds(sinceRefresh_.isValid() ? sinceRefresh_.elapsed()
                                                                      : kRefreshInterval.count());
  if (since >= kRefreshInterval) {
    Refresh();
  } else {
    // Waits out the rest of the interval: 30 ms after the last refresh, the timer runs for 70 ms.
    refreshLater_->start(kRefreshInterval - since);
  }
}

void MeasurementsWindow::Refresh() {
  stale_ = false;
  sinceRefresh_.start();
  // This refresh already covers whatever the timer was waiting to show.
  refreshLater_->stop();
  if (shownFrame_ && !frame_) {
    frame_ = measure::Measure(shownFrame_->samples, shownFrame_->decodedCount, shownFrame_->start,
                              shownFrame_->secondsPerSample, shownFrame_->dividerFactor,
                              shownFrame_->zeroAdjust);
  }
  const QString volts = QStringLiteral("V");
  const auto level = [&](std::optional<double> value) {
    return value ? QuantityText(*value, volts, locale_) : kUnknown;
  };
  shown_.fill(false);
  if (recorderMode_) {
    const bool any = rowCount_ > 0;
    // Turns a figure into "unknown" while there are no rows, so the label shows a dash and the
    // copied field is empty instead of a misleading 0.
    const auto ifAny = [any](double value) { return any ? std::optional(value) : std::nullopt; };
    const std::optional<double> mean =
        any ? std::optional(rowsSum_ / static_cast<double>(rowCount_)) : std::nullopt;
    Show(Row::kLastRow, tr("Last row"), level(ifAny(lastRow_)), volts, ifAny(lastRow_));
    Show(Row::kMean, tr("Mean of rows"), level(mean), volts, mean);
    Show(Row::kMinimum, tr("Minimum"), level(ifAny(rowsMinimum_)), volts, ifAny(rowsMinimum_));
    Show(Row::kMaximum, tr("Maximum"), level(ifAny(rowsMaximum_)), volts, ifAny(rowsMaximum_));
    ShowOnlyRowsShown();
    return;
  }
  // Takes a pointer to a member so that each level row can name its field once and share the check
  // for a frame not yet received.
  const auto measured = [&](double measure::Measurements::*value) -> std::optional<double> {
    if (!frame_) return std::nullopt;
    return (*frame_).*value;
  };
  const auto levelRow = [&](Row row, const QString& caption,
                            double measure::Measurements::*value) {
    Show(row, caption, level(measured(value)), volts, measured(value));
  };
  // Clipped levels are limits, not readings: said first, in words.
  Show(Row::kInputRange, tr("Input"),
       !frame_ ? kUnknown : frame_->clipped ? tr("over range") : tr("in range"));
  // Mean and RMS over whole periods say so, as they differ from the screen's.
  const bool periods = frame_ && frame_->overWholePeriods;
  levelRow(Row::kMean, periods ? tr("Mean (whole periods)") : tr("Mean"),
           &measure::Measurements::meanVolts);
  levelRow(Row::kMinimum, tr("Minimum"), &measure::Measurements::minVolts);
  levelRow(Row::kMaximum, tr("Maximum"), &measure::Measurements::maxVolts);
  levelRow(Row::kPeakToPeak, tr("Peak-to-peak"), &measure::Measurements::peakToPeakVolts);
  levelRow(Row::kRms, periods ? tr("RMS (whole periods)") : tr("RMS"),
           &measure::Measurements::rmsVolts);
  // Separate from levelRow because these values can be unknown even when a frame has been
  // measured.
  const auto timing = [&](Row row, const QString& caption, const std::optional<double>& value,
                          const QString& unit) {
    Show(row, caption, value ? QuantityText(*value, unit, locale_) : kUnknown, unit, value);
  };
  timing(Row::kFrequency, tr("Frequency"), frame_ ? frame_->frequencyHz : std::nullopt,
         QStringLiteral("Hz"));
  timing(Row::kPeriod, tr("Period"), frame_ ? frame_->periodSeconds : std::nullopt,
         QStringLiteral("s"));
  // Formatted here and not by QuantityText, whose prefixes don't suit a percentage: 0.5 would read
  // "500.0 m%". The label has one decimal, while the copied number has four significant digits,
  // 50.00 for 50.
  const std::optional<double> duty = frame_ ? frame_->dutyPercent : std::nullopt;
  Show(Row::kDuty, tr("Duty cycle"),
       duty ? locale_.toString(*duty, 'f', 1) + QStringLiteral(" %") : kUnknown,
       QStringLiteral("%"), duty);
  // Without cursors these rows stay unmarked since the fill above and so get hidden.
  if (cursors_) {
    const QString seconds = QStringLiteral("s");
    const auto quantity = [&](Row row, const QString& caption, double value, const QString& unit) {
      Show(row, caption, QuantityText(value, unit, locale_), unit, value);
    };
    quantity(Row::kCursorTime1, tr("Cursor t1"), cursors_->seconds[0], seconds);
    quantity(Row::kCursorTime2, tr("Cursor t2"), cursors_->seconds[1], seconds);
    quantity(Row::kCursorTraceVolts1, tr("Trace at t1"), cursors_->traceVolts[0], volts);
    quantity(Row::kCursorTraceVolts2, tr("Trace at t2"), cursors_->traceVolts[1], volts);
    quantity(Row::kCursorVolts1, tr("Cursor v1"), cursors_->volts[0], volts);
    quantity(Row::kCursorVolts2, tr("Cursor v2"), cursors_->volts[1], volts);
    quantity(Row::kCursorDeltaTime, tr("\u0394t"), cursors_->deltaSeconds, seconds);
    timing(Row::kCursorFrequency, tr("1/\u0394t"), cursors_->frequency, QStringLiteral("Hz"));
    quantity(Row::kCursorDeltaVolts, tr("\u0394V"), cursors_->deltaVolts, volts);
  }
  ShowOnlyRowsShown();
}

// Refreshes at once when stale, whatever the rate limit, and works on a closed window too.
QString MeasurementsWindow::ValueText(Row row) {
  if (stale_) Refresh();
  return ValueLabel(row)->isVisibleTo(this) ? ValueLabel(row)->text() : QString();
}

QString MeasurementsWindow::Caption(Row row) {
  if (stale_) Refresh();
  return CaptionLabel(row)->isVisibleTo(this) ? CaptionLabel(row)->text() : QString();
}

void MeasurementsWindow::showEvent(QShowEvent* event) {
  // Changes made while the window was closed were only marked; they are brought in here, before it
  // appears.
  if (stale_) Refresh();
  // First shown: beside the main window, unless a place was restored that
  // lies whole on a screen.
  if (parentWidget()) {
    const QWidget& coverable = coverable_ ? *coverable_ : *parentWidget();
    if (placed_) {
      ui::KeepOrShowBeside(*this, *parentWidget(), coverable);
    } else {
      ui::ShowBeside(*this, *parentWidget(), coverable);
    }
    // From now on a reopened window goes back to where it stood, and SavePlacement writes its
    // position.
    placed_ = true;
  }
  QWidget::showEvent(event);
  emit visibilityChanged(true);
}

void MeasurementsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit visibilityChanged(false);
}

// All three settings are read before the window is touched, so a read that throws leaves it as it
// was.
void MeasurementsWindow::RestorePlacement() {
  try {
    const ui::SettingsStore store;
    const QString open = store.ReadText(kGroup, kOpenKey);
    bool leftOk = false;
    bool topOk = false;
    const int left = store.ReadText(kGroup, kLeftKey).toInt(&leftOk);
    const int top = store.ReadText(kGroup, kTopKey).toInt(&topOk);
    // A missing or non-numeric coordinate fails toInt, and then neither is used.
    if (leftOk && topOk) {
      move(left, top);
      placed_ = true;
    }
    // Comes after the move and placed_, because showEvent uses both to choose between keeping this
    // place and a new one beside the main window.
    if (open == QStringLiteral("true")) show();
  } catch (const ui::AppError&) {
    // A faulty group keeps the defaults: closed, beside the main window.
  }
}

// Stores the visibility of the moment, so it has to be called before the window is closed on exit,
// or it will be saved as closed.
void MeasurementsWindow::SavePlacement() const {
  try {
    ui::SettingsStore store;
    store.WriteText(kGroup, kOpenKey,
                    isVisible() ? QStringLiteral("true") : QStringLiteral("false"));
    // A window neither opened nor restored has no position worth keeping.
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
