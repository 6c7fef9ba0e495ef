#pragma once
// The application's error box and the guard through which every event
// handler runs, so that no error crosses the event loop.

#include <QObject>
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace ui {

class Dialogs;

// An error raised by a failing step of a handler; its message is shown.
class AppError : public std::runtime_error {
 public:
  explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The application's title: the executable's file name up to its first ".",
// its first letter in upper case and every later one in lower case
// ("tarvix" gives "Tarvix").
QString TitleFromExecutable(const QString& executablePath);

// The message with "." appended when it is not empty and its last character
// comes after "." in character order.
QString ErrorBoxText(const QString& message);

// Shows the program's error boxes. A box is never shown from inside the step
// that failed: it comes up once the current event has been handled, so ticks,
// transfers and rows go on while it is open. One box is open at a time; an
// error that arrives meanwhile is written to stderr instead.
class ErrorReporter : public QObject {
  Q_OBJECT
 public:
  ErrorReporter(Dialogs& dialogs, const QString& title);

  // The application's title, the caption of its error box.
  const QString& Title() const { return title_; }

  // The application's error box: ErrorBoxText(message), the title as caption.
  void ReportError(const QString& message);
  // A box with a caption of its own (device failures are captioned "Error").
  void Report(const QString& caption, const QString& text);

  // A box is open or about to open.
  bool BoxOpen() const { return boxOpen_; }

 private:
  void Show(const QString& caption, const QString& text);

  Dialogs& dialogs_;
  const QString title_;
  bool boxOpen_ = false;
};

// Runs `handler`; an error it raises goes to `reporter` and the program goes
// on with the next event.
template <typename Handler>
void Guarded(ErrorReporter& reporter, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    reporter.ReportError(QString::fromStdString(error.what()));
  }
}

}  // namespace ui
