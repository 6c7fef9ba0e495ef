#pragma once
// Making sure there is a display before the window system starts, so that a
// program started without one says so in one line instead of aborting.

#include <QString>
#include <optional>

namespace app {

// The line to print when no window can be shown: none of the display
// variables is set and the Qt platform chosen (QT_QPA_PLATFORM) needs one.
std::optional<QString> MissingDisplay(const QString& platform, const QString& display,
                                      const QString& waylandDisplay);

// The same for this process's environment, with the platform given on the
// command line (-platform) before the one of QT_QPA_PLATFORM.
std::optional<QString> MissingDisplay(const std::optional<QString>& platformOption);

// While it lives, a fatal error of the window system (a display that is set
// but cannot be reached) ends the program with a line naming the display
// variables and exit status 1 instead of an abort.
class DisplayOpeningGuard {
 public:
  DisplayOpeningGuard();
  ~DisplayOpeningGuard();
  DisplayOpeningGuard(const DisplayOpeningGuard&) = delete;
  DisplayOpeningGuard& operator=(const DisplayOpeningGuard&) = delete;
};

}  // namespace app
