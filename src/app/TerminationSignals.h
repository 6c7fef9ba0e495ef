#pragma once
// SIGINT, SIGTERM and SIGHUP as events of the event loop, so that the program
// ends as when asked to from within (File > Exit, or the end of a run without
// a window) with its files complete and the device released. The signals are
// blocked and read from a signalfd watched by the loop: no code runs inside a
// signal handler. One that was ignored when the program started (nohup) stays
// ignored.

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace app {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // Blocks the three signals in the calling thread and so in every thread
  // it starts afterwards. Call before any other thread starts, so that no
  // thread is left for the kernel to deliver them to.
  static void Block();

  // Watches for the blocked signals; Error() says why it cannot.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

  // Empty when the signals are watched, otherwise the reason they are not.
  const QString& Error() const { return error_; }

 signals:
  // SIGINT, SIGTERM or SIGHUP has arrived.
  void received(int signalNumber);

 private:
  void Read();

  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QString error_;
};

}  // namespace app
