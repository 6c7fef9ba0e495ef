#pragma once
// What the runs without a window share: the instrument found and kept as the
// window does it (the stored Device ID and zero adjustment, a connection
// check at once and then once a second, a new connection after an unplug),
// the chosen time base applied after every connection, the status on stdout,
// the publisher that sends to an MQTT broker when there is one, and the end,
// with the output file complete, on request or on failure. What is done with
// the frames (rows of the data file, or frames of a capture file) is up to
// the run.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/InstrumentLink.h"
#include "app/StatusOutput.h"

namespace publish {
class Publisher;
}

namespace app {

// The stored settings a run without a window uses.
struct InstrumentSettings {
  std::string deviceId;
  std::int32_t zeroAdjust = 0;
};

class UnattendedRun : public QObject {
  Q_OBJECT
 public:
  UnattendedRun(std::int32_t baudRate, InstrumentSettings settings, StatusOutput& output,
                QObject* parent = nullptr);
  ~UnattendedRun() override;

  // Makes the output file, then looks for the instrument at once and once a
  // second. A file that cannot be made ends the run with status 1.
  void Start();
  // Ends the run: the frame in flight is dropped, the acquisition thread
  // stopped and the output file closed; what waits for the broker gets what
  // is left of kPublishGrace, counted from the call, less the time the end
  // takes after it, "offline" included; then `finished` with `status`, or
  // with 1 when the file could not be completed. Later calls do nothing.
  void Finish(int status);

  // Publishes the run's rows or frames too; given before Start. The
  // publisher starts once the output file is made.
  void PublishTo(std::unique_ptr<publish::Publisher> publisher);

  // How long the end may take at most while messages wait for the broker.
  static constexpr std::chrono::milliseconds kPublishGrace{2000};
  // Of that, what is kept for the program's own end after the broker's:
  // its exit, and the signal's way to the event loop, on a loaded machine.
  static constexpr std::chrono::milliseconds kEndAfterBroker{300};

  // The once-a-second connection check; it also brings the status line's
  // elapsed time up to date.
  void SupervisorTick();

  bool InstrumentConnected() const { return link_.Connected(); }
  bool FrameInFlight() const { return link_.FrameInFlight(); }
  bool Finished() const { return finished_; }

  QTimer* supervisorTimer = nullptr;

 signals:
  void finished(int status);

 protected:
  // Makes the output file; returns its error message on failure.
  virtual std::optional<QString> OpenOutput() = 0;
  // Starts what the run does once the instrument is looked for.
  virtual void Started() {}
  virtual void FrameArrived(const acquisition::Frame& frame) = 0;
  // The frame asked for has been answered, after FrameArrived when it came,
  // alone when it was dropped.
  virtual void FrameAnswered() {}
  // Stops the run's own timers as it ends.
  virtual void StopTicks() {}
  // Closes the output file; returns its error message on failure.
  virtual std::optional<QString> CloseOutput() = 0;
  // The run's part of the status line, e.g. "rows 3  last 0.352 V".
  virtual QString Progress() const = 0;
  // Called after everything the run reacts to (a frame, a connection
  // check, a tick): whether it is done, or what comes next.
  virtual void AfterEvent() {}

  // Says `message` on stderr and ends the run with status 1.
  void Fail(const QString& message);
  // The text for a failure of the output file at `path`: the path, the
  // program's I/O error text, as the window's data file reports it, and the
  // system's own words for it.
  static QString FileErrorText(const QString& path, const std::exception& error);
  // The chosen time base.
  std::int32_t BaudRate() const { return baudRate_; }
  // Draws the status line again.
  void ShowStatus();
  // Whether rows or frames are published; Publish queues one message.
  bool Publishing() const { return publisher_ != nullptr; }
  void Publish(std::string message);
  // What one published message is, for the status line: "row", "frame".
  virtual QString MessageNoun() const { return QStringLiteral("message"); }

  StatusOutput& output_;
  const InstrumentSettings settings_;
  InstrumentLink link_;

 private:
  void ConnectionChanged(const acquisition::ConnectionResult& result, bool newReason);
  QString ConnectionText() const;
  // Ends the run quietly when the output's reader has gone.
  void EndIfReaderGone();
  // Says what the publisher has to say on stderr.
  void ReportBroker();
  QString BrokerText() const;

  const std::int32_t baudRate_;
  QElapsedTimer clock_;
  // Why no instrument is connected; empty before the first check's answer.
  QString reason_;
  bool reasonGiven_ = false;
  bool finished_ = false;
  std::unique_ptr<publish::Publisher> publisher_;
};

// "H:MM:SS" for a time in milliseconds.
QString ElapsedText(qint64 milliseconds);

}  // namespace app
