#include "app/StatusOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "files/OutputFile.h"

namespace app {

namespace {

// Back to the start of the line and clear it.
const QString kClearLine = QStringLiteral("\r\033[K");

}  // namespace

StatusOutput::StatusOutput(int fd, int errorFd, bool terminal)
    : fd_(fd), errorFd_(errorFd), terminal_(terminal) {}

StatusOutput StatusOutput::ForStandardStreams() {
  return StatusOutput(STDOUT_FILENO, STDERR_FILENO, ::isatty(STDOUT_FILENO) == 1);
}

void StatusOutput::ShowStatus(const QString& status) {
  if (!terminal_) return;
  // A line longer than the terminal would wrap, and the next rewrite would
  // only clear its last part.
  winsize size{};
  QString shown = status;
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) shown.truncate(size.ws_col - 1);
  status_ = shown;
  Write(fd_, kClearLine + shown);
}

void StatusOutput::PrintLine(const QString& line) {
  if (terminal_) return;
  Write(fd_, line + '\n');
}

void StatusOutput::WriteLine(const QString& line) {
  if (terminal_ && !status_.isEmpty()) Write(fd_, kClearLine);
  Write(fd_, line + '\n');
  if (terminal_ && !status_.isEmpty()) Write(fd_, status_);
}

void StatusOutput::Notice(const QString& text) {
  if (terminal_ && !status_.isEmpty()) Write(fd_, kClearLine);
  Write(errorFd_, QStringLiteral("tarvix: ") + text + '\n');
  if (terminal_ && !status_.isEmpty()) Write(fd_, status_);
}

void StatusOutput::Finish() {
  if (terminal_ && !status_.isEmpty()) Write(fd_, QStringLiteral("\n"));
  status_.clear();
}

void StatusOutput::Write(int fd, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  const int error = files::WriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (error == EPIPE && fd == fd_) readerGone_ = true;
}

}  // namespace app
