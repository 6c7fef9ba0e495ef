#include "app/DisplayCheck.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// Platforms that draw without a display server.
bool NeedsNoDisplay(const QString& platform) {
  const QString name = platform.section(':', 0, 0).trimmed();
  return name == "offscreen" || name == "minimal" || name == "vnc" || name == "linuxfb" ||
         name == "eglfs" || name == "vkkhrdisplay";
}

// Qt's fatal error when no platform could start (the display cannot be
// reached) becomes one line and exit status 1. The platform layer's own
// messages while the display is opened are left out: on failure they only
// say in Qt's words what that line says, and on success they were about the
// plugins tried on the way. Other messages go out as usual.
void ExitOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    const bool platformLayer =
        context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0;
    if (!platformLayer) {
      std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    }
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

std::optional<QString> MissingDisplay(const std::optional<QString>& platformOption) {
  return MissingDisplay(platformOption.value_or(qEnvironmentVariable("QT_QPA_PLATFORM")),
                        qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

DisplayOpeningGuard::DisplayOpeningGuard() {
  qInstallMessageHandler(ExitOnFatal);
}

DisplayOpeningGuard::~DisplayOpeningGuard() {
  qInstallMessageHandler(nullptr);
}

}  // namespace app
