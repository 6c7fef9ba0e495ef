#include "app/DisplayCheck.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

// Platforms that draw without a display server.
bool NeedsNoDisplay(const QString& platform) {
  const QString name = platform.section(':', 0, 0).trimmed();
  return name == "offscreen" || name == "minimal" || name == "vnc" || name == "linuxfb" ||
         name == "eglfs" || name == "vkkhrdisplay";
}

// Qt's fatal error when no platform could start (the display cannot be
// reached) becomes one line and exit status 1; other messages go out as usual.
void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    return;
  }
  std::fprintf(stderr, "tarvix: cannot open the display (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
               qUtf8Printable(qEnvironmentVariable("DISPLAY")),
               qUtf8Printable(qEnvironmentVariable("WAYLAND_DISPLAY")));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

std::optional<QString> MissingDisplay(const QString& platform, const QString& display,
                                      const QString& waylandDisplay) {
  if (NeedsNoDisplay(platform)) return std::nullopt;
  if (!display.isEmpty() || !waylandDisplay.isEmpty()) return std::nullopt;
  return QStringLiteral(
      "tarvix: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start it in a desktop "
      "session or under xvfb-run (tarvix --list-devices needs no display)");
}

std::optional<QString> MissingDisplay() {
  return MissingDisplay(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                        qEnvironmentVariable("WAYLAND_DISPLAY"));
}

DisplayOpeningGuard::DisplayOpeningGuard() {
  qInstallMessageHandler(ExitOnFatal);
}

DisplayOpeningGuard::~DisplayOpeningGuard() {
  qInstallMessageHandler(nullptr);
}

}  // namespace app
