#include "app/UnattendedRecorder.h"

#include <QDateTime>
#include <chrono>
#include <string>

#include "app/RecorderTick.h"
#include "measure/VoltageText.h"
#include "publish/Messages.h"
#include "recorder/DataFileText.h"
#include "recorder/StripChart.h"

namespace app {

namespace {

// The locale's decimal separator, "." when it gives none.
std::string DecimalSeparator(const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  return separator.isEmpty() ? std::string(".") : QString(separator.front()).toStdString();
}

}  // namespace

UnattendedRecorder::UnattendedRecorder(const RecordPlan& plan, std::int32_t baudRate,
                                       InstrumentSettings settings, const QLocale& locale,
                                       StatusOutput& output, QObject* parent)
    : UnattendedRun(baudRate, std::move(settings), output, parent),
      plan_(plan),
      locale_(locale),
      recorder_(locale) {
  recorderTimer = new QTimer(this);
  recorderTimer->setInterval(plan_.intervalMs);
  connect(recorderTimer, &QTimer::timeout, this, &UnattendedRecorder::RecorderTick);
}

QString UnattendedRecorder::FileError(const std::exception& error) const {
  return FileErrorText(plan_.path, error);
}

std::optional<QString> UnattendedRecorder::OpenOutput() {
  try {
    recorder_.CreateDataFile(plan_.path, plan_.intervalMs, plan_.divider,
                             QDateTime::currentDateTime());
  } catch (const files::IoError& error) {
    return FileError(error);
  }
  return std::nullopt;
}

// As in the window, the first row comes one full interval after the start.
void UnattendedRecorder::Started() {
  recorderTimer->start();
}

void UnattendedRecorder::RecorderTick() {
  if (Finished() || lastTickTaken_) return;
  ++ticks_;
  NumberRecorderTick(link_.RequestFrame(FrameUse::kRecorder, settings_.zeroAdjust), recorder_);
  if (plan_.tickCount && ticks_ >= *plan_.tickCount) {
    recorderTimer->stop();
    lastTickTaken_ = true;
  }
  AfterEvent();
}

void UnattendedRecorder::FrameArrived(const acquisition::Frame& frame) {
  const recorder::RecorderReading reading = recorder::ReadRecorderSamples(frame.samples);
  // The volts shown, printed and published are all those of the row's own
  // value, as the data file holds it (the mean rounded down), so that one row
  // never reads as two numbers.
  const double rowMean = reading.mean;
  lastVolts_ = QString::fromStdString(
      measure::FormatVoltage(rowMean, plan_.divider, DecimalSeparator(locale_)));
  std::int32_t n = 0;
  try {
    n = recorder_.WriteNextRow(reading.value);
  } catch (const files::IoError& error) {
    Fail(FileError(error));
    return;
  }
  // Only a row the file holds is published, and only once it holds it.
  if (Publishing()) {
    Publish(publish::RowJson(n, reading.value, plan_.divider,
                             publish::LocalTimeText(std::chrono::system_clock::now())));
  }
  // Piped: the row as in the file, then its value in volts with a dot, for
  // the program reading it.
  output_.PrintLine(recorder::RowText(n, reading.value).chopped(2) + u' ' +
                    QString::fromStdString(measure::FormatVoltage(rowMean, plan_.divider)));
  ShowStatus();
  if (plan_.rowCount && n >= *plan_.rowCount) Finish(0);
}

void UnattendedRecorder::FrameAnswered() {
  RecorderFrameAnswered(recorder_);
}

void UnattendedRecorder::AfterEvent() {
  if (!Finished() && lastTickTaken_ && !link_.FrameInFlight()) {
    Finish(0);
  }
}

std::optional<QString> UnattendedRecorder::CloseOutput() {
  try {
    recorder_.CloseDataFile();
  } catch (const files::IoError& error) {
    return FileError(error);
  }
  return std::nullopt;
}

QString UnattendedRecorder::Progress() const {
  QString progress = QStringLiteral("rows %1").arg(recorder_.RecordCount());
  if (!lastVolts_.isEmpty())
    progress += QStringLiteral("  last ") + lastVolts_ + QStringLiteral(" V");
  return progress;
}

}  // namespace app
