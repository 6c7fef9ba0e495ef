#pragma once
// The strip-chart recorder without a window (tarvix --record FILE): the same
// data file as the window's recorder, created at the start with the chosen
// interval and divider in its header, one row per recorder tick while the
// instrument is connected. Unlike the window, which returns to scope mode
// when the instrument is connected again, the recording goes on in the same
// file across an unplug: ticks without the instrument leave no row and no
// gap in the numbers. With --publish each row written goes to the broker too.

#include <QLocale>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "app/CommandLine.h"
#include "app/UnattendedRun.h"
#include "recorder/Recorder.h"

namespace app {

class UnattendedRecorder : public UnattendedRun {
  Q_OBJECT
 public:
  // `locale` gives the data file's and the status line's regional formats.
  UnattendedRecorder(const RecordPlan& plan, std::int32_t baudRate, InstrumentSettings settings,
                     const QLocale& locale, StatusOutput& output, QObject* parent = nullptr);

  // The recorder tick, once per interval: asks for a frame (see
  // InstrumentLink::RequestFrame). With --duration, the last tick stops the
  // timer and the run ends once its frame is in.
  void RecorderTick();

  const recorder::Recorder& dataRecorder() const { return recorder_; }

  QTimer* recorderTimer = nullptr;

 protected:
  std::optional<QString> OpenOutput() override;
  void Started() override;
  void FrameArrived(const acquisition::Frame& frame) override;
  void FrameAnswered() override;
  void StopTicks() override { recorderTimer->stop(); }
  std::optional<QString> CloseOutput() override;
  QString Progress() const override;
  QString MessageNoun() const override { return QStringLiteral("row"); }
  void AfterEvent() override;

 private:
  // "FILE: message." for an I/O error of the data file.
  QString FileError(const std::exception& error) const;

  const RecordPlan plan_;
  const QLocale locale_;
  recorder::Recorder recorder_;
  std::int64_t ticks_ = 0;
  bool lastTickTaken_ = false;
  QString lastVolts_;  // the last row's value in volts, in the locale's format
};

}  // namespace app
