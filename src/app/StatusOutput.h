#pragma once
// What a run without a window tells its user as it goes. On a terminal: one
// status line, rewritten in place. Otherwise (a pipe, a file, the journal):
// one line per event, so that the output can be read by another program.
// Notices go to stderr; on a terminal the status line is cleared for them
// and drawn again below.

#include <QString>

namespace app {

class StatusOutput {
 public:
  // Writes to `fd` (stdout) and `errorFd` (stderr); `terminal` says that
  // `fd` is a terminal.
  StatusOutput(int fd, int errorFd, bool terminal);
  // For stdout and stderr, a terminal when isatty(stdout) says so.
  static StatusOutput ForStandardStreams();

  bool Terminal() const { return terminal_; }

  // On a terminal, replaces the status line (cut to the terminal's width);
  // otherwise nothing.
  void ShowStatus(const QString& status);
  // When not on a terminal, writes `line` and a line end; otherwise nothing.
  void PrintLine(const QString& line);
  // Writes `line` and a line end, on a terminal too, where the status line
  // is drawn again below it: for output that is the run's product.
  void WriteLine(const QString& line);
  // Writes "tarvix: <text>" and a line end to stderr.
  void Notice(const QString& text);
  // On a terminal, ends the status line so that what follows starts on a
  // line of its own.
  void Finish();

  // The reader of the output has gone (a pipe closed): there is no one left
  // to tell.
  bool ReaderGone() const { return readerGone_; }

 private:
  void Write(int fd, const QString& text);

  int fd_;
  int errorFd_;
  bool terminal_;
  QString status_;  // the status line on the terminal now
  bool readerGone_ = false;
};

}  // namespace app
