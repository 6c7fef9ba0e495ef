#pragma once
// The application's error box and the guard through which every event
// handler runs, so that no error crosses the event loop.

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace ui {

// An error raised by a failing step of a handler; its message is shown.
class AppError : public std::runtime_error {
 public:
  explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The application's title: the executable's file name up to its first ".",
// its first letter in upper case and every later one in lower case
// ("tarvix" gives "Tarvix").
QString TitleFromExecutable(const QString& executablePath);
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The message with "." appended when it is not empty and its last character
// comes after "." in character order.
QString ErrorBoxText(const QString& message);

// Shows the message in the error box: the title as caption, OK, error icon.
void ShowErrorBox(const QString& message);

// Runs `handler`; an error it raises is shown in the error box and the
// program goes on with the next event.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorBox(QString::fromStdString(error.what()));
  }
}

}  // namespace ui
