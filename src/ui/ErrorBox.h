#pragma once
// The application's error box and the guard through which every event
// handler runs, so that no error crosses the event loop.

#include <QObject>
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

#include "files/IoError.h"

namespace ui {

class Dialogs;

// An error raised by a failing step of a handler; its message is shown. The
// detail, when there is one, is the system's own account of the failure
// ("No space left on device"): lines on stderr carry it after the message,
// while the error box shows the message alone.
class AppError : public std::runtime_error {
 public:
  explicit AppError(const QString& message, const QString& detail = {})
      : std::runtime_error(message.toStdString()), detail_(detail) {}
  const QString& Detail() const { return detail_; }

 private:
  QString detail_;
};

// The application's title: the executable's file name up to its first ".",
// its first letter in upper case and every later one in lower case
// ("tarvix" gives "Tarvix").
QString TitleFromExecutable(const QString& executablePath);

// The message with "." appended when it is not empty and its last character
// comes after "." in character order.
QString ErrorBoxText(const QString& message);

// The text of an error in a line on stderr: the error box's text, with the
// detail in brackets before the closing period when there is one
// ("I/O error 112 (No space left on device).").
QString ErrorLineText(const QString& message, const QString& detail);
// The same for a raised error; its detail when it is an AppError or a
// files::FileError.
QString ErrorLineText(const std::exception& error);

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

  // The application's error box: ErrorBoxText(message), the title as
  // caption. When it goes to stderr instead, the line carries the detail too.
  void ReportError(const QString& message, const QString& detail = {});
  // A box with a caption of its own (device failures are captioned "Error");
  // `lineText` stands for `text` when it goes to stderr.
  void Report(const QString& caption, const QString& text, const QString& lineText = {});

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
  } catch (const AppError& error) {
    reporter.ReportError(QString::fromStdString(error.what()), error.Detail());
  } catch (const files::FileError& error) {
    reporter.ReportError(QString::fromLocal8Bit(error.what()),
                         QString::fromLocal8Bit(error.Detail()));
  } catch (const std::exception& error) {
    reporter.ReportError(QString::fromStdString(error.what()));
  }
}

}  // namespace ui
