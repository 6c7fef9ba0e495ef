/*
 * Drives a run without a window from the supervisor timer, the link's callbacks and the derived
 * run's own calls. Start opens the output, then starts the publisher and the timer; SupervisorTick
 * looks after the connection, and frames go from the link to the derived FrameArrived. AfterEvent
 * follows connection changes, answered requests and ticks, so that is where a run can ask for its
 * next frame or end. Endings meet in Finish, which finished_ lets through once.
 */
#include "app/UnattendedRun.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "publish/Publisher.h"
#include "ui/ErrorBox.h"

namespace app {

namespace {

constexpr int kSupervisorIntervalMs = 1000;

}  // namespace

// Whole seconds, rounded down, and hours are not wrapped into days: 3725999 ms gives 3725 s and
// reads 1:02:05.
QString ElapsedText(qint64 milliseconds) {
  const qint64 seconds = milliseconds / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

UnattendedRun::UnattendedRun(std::int32_t baudRate, InstrumentSettings settings,
                             StatusOutput& output, QObject* parent)
    : QObject(parent),
      output_(output),
      settings_(std::move(settings)),
      link_({[this](FrameUse, const acquisition::Frame& frame) {
               FrameArrived(frame);
               EndIfReaderGone();
             },
             [this](const acquisition::ConnectionResult& result, bool newReason) {
               ConnectionChanged(result, newReason);
               AfterEvent();
             },
             [this](const acquisition::DeviceError& failure) {
               output_.Notice(QString::fromStdString(failure.message));
             },
             [this](FrameUse) {
               FrameAnswered();
               AfterEvent();
             },
             // A run keeps the instrument it started with.
             {}}),
      baudRate_(baudRate) {
  supervisorTimer = new QTimer(this);
  supervisorTimer->setInterval(kSupervisorIntervalMs);
  connect(supervisorTimer, &QTimer::timeout, this, &UnattendedRun::SupervisorTick);
}

// Covers a run destroyed before Finish; after Finish the link is stopped a second time here.
UnattendedRun::~UnattendedRun() {
  link_.Stop();
}

void UnattendedRun::Start() {
  // ShowStatus draws nothing until this clock runs, so it starts ahead of everything that may end
  // the run.
  clock_.start();
  if (const auto error = OpenOutput()) {
    // Fail runs the whole of Finish, so CloseOutput is called even when OpenOutput has failed.
    Fail(*error);
    return;
  }
  if (publisher_) {
    // A publisher that cannot start leaves the recording as it would be
    // without one.
    if (const auto error = publisher_->Start()) {
      output_.Notice(QStringLiteral("broker %1: %2")
                         .arg(QString::fromStdString(publish::BrokerName(publisher_->Address())),
                              QString::fromStdString(*error)));
      // From here Publishing is false and the status line leaves the broker out.
      publisher_.reset();
    }
  }
  supervisorTimer->start();
  Started();
  SupervisorTick();
}

void UnattendedRun::PublishTo(std::unique_ptr<publish::Publisher> publisher) {
  publisher_ = std::move(publisher);
}

void UnattendedRun::Publish(std::string message) {
  if (publisher_) publisher_->Publish(std::move(message));
}

void UnattendedRun::ReportBroker() {
  if (!publisher_) return;
  for (const std::string& notice : publisher_->TakeNotices()) {
    output_.Notice(QString::fromStdString(notice));
  }
}

QString UnattendedRun::BrokerText() const {
  const publish::PublisherState state = publisher_->State();
  if (state.connected) return QStringLiteral("broker connected");
  if (state.waiting == 0) return QStringLiteral("broker not connected");
  // With the noun "row", 1 waiting reads "broker: 1 row waiting" and 3 waiting read "broker: 3
  // rows waiting".
  return QStringLiteral("broker: %1 %2%3 waiting")
      .arg(state.waiting)
      .arg(MessageNoun(), state.waiting == 1 ? "" : "s");
}

void UnattendedRun::SupervisorTick() {
  if (finished_) return;
  link_.CheckConnection(settings_.deviceId);
  ReportBroker();
  ShowStatus();
  EndIfReaderGone();
  AfterEvent();
}

void UnattendedRun::Finish(int status) {
  if (finished_) return;
  // Set before anything else, so that a second call made while the run is closing, or right after
  // FrameArrived has finished it, returns at once.
  finished_ = true;
  const auto asked = std::chrono::steady_clock::now();
  // The timers and the link stop before CloseOutput, so that no tick asks for a frame once the
  // output is closed.
  supervisorTimer->stop();
  StopTicks();
  link_.Stop();
  if (const auto error = CloseOutput()) {
    output_.Notice(*error);
    status = 1;
  }
  // The data file is complete before the broker gets its last moments.
  if (publisher_) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    // Of the 2000 ms grace 300 are held back: if closing took 200 ms the publisher gets 1500, and
    // if it took 1800 it gets 0 instead of a negative wait.
    publisher_->Stop(std::max(kPublishGrace - kEndAfterBroker - spent,
                              std::chrono::milliseconds(0)));
    ReportBroker();
  }
  ShowStatus();
  output_.Finish();
  emit finished(status);
}

void UnattendedRun::Fail(const QString& message) {
  output_.Notice(message);
  Finish(1);
}

QString UnattendedRun::FileErrorText(const QString& path, const std::exception& error) {
  return path + QStringLiteral(": ") + ui::ErrorLineText(error);
}

void UnattendedRun::ShowStatus() {
  if (!clock_.isValid()) return;
  QString status = Progress() + QStringLiteral("  elapsed ") + ElapsedText(clock_.elapsed()) +
                   QStringLiteral("  ") + ConnectionText();
  if (publisher_) status += QStringLiteral("  ") + BrokerText();
  output_.ShowStatus(status);
}

QString UnattendedRun::ConnectionText() const {
  if (link_.Connected()) return QStringLiteral("connected");
  if (reason_.isEmpty()) return QStringLiteral("looking for the instrument");
  return QStringLiteral("not connected: ") + reason_;
}

void UnattendedRun::ConnectionChanged(const acquisition::ConnectionResult& result, bool newReason) {
  if (result.event == device::ConnectionEvent::kConnected) {
    reason_.clear();
    // A connection configures the device at its own rate; the chosen time
    // base goes on top, before any frame is asked for.
    link_.SetTimeBase(baudRate_);
    // Off a terminal, the log says when the instrument came back.
    if (reasonGiven_ && !output_.Terminal()) output_.Notice(QStringLiteral("Connected"));
    // "Connected" is announced only after a reason was printed, so a first connection without
    // trouble stays silent.
    reasonGiven_ = false;
    ShowStatus();
    return;
  }
  reason_ = QString::fromStdString(result.reason);
  // On a terminal the status line says it; elsewhere it goes to stderr once
  // each time it changes, as the window does.
  if (newReason && !output_.Terminal()) {
    output_.Notice(reason_);
    reasonGiven_ = true;
  }
  ShowStatus();
}

void UnattendedRun::EndIfReaderGone() {
  // A reader that has gone away counts as a normal end, hence status 0.
  if (output_.ReaderGone()) Finish(0);
}

}  // namespace app
