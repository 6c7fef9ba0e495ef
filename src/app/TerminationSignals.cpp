#include "app/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace app {

namespace {

// The signals watched: those not ignored when the program started. A blocked
// signal is never discarded, so an ignored one is left out rather than caught.
sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    if (::sigaction(signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signalNumber);
  }
  return set;
}

}  // namespace

void TerminationSignals::Block() {
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  const sigset_t set = TerminationSet();
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ < 0) {
    error_ = QStringLiteral("cannot watch for SIGINT, SIGTERM and SIGHUP: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
}

TerminationSignals::~TerminationSignals() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

void TerminationSignals::Read() {
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t got = ::read(fd_, &info, sizeof info);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof info)) return;  // nothing more pending
    emit received(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace app
