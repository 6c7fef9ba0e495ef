// Tarvix: starts the instrument, then either its three windows and the
// message loop, or a run without a window.

#include <QApplication>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <optional>

#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "app/Unattended.h"
#include "app/UnattendedPlot.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"
#include "ui/FormLook.h"

int main(int argc, char** argv) {
  // The command line is settled before the user interface starts, so that
  // --help, --version and bad values need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const app::CommandLineOutcome outcome = app::ParseCommandLine(arguments);
  if (!outcome.plan) {
    std::fputs(qPrintable(outcome.message + '\n'), outcome.exitStatus == 0 ? stdout : stderr);
    return outcome.exitStatus;
  }
  app::LaunchPlan plan = *outcome.plan;
  const bool unattended = plan.Unattended();
  // The recording viewer reads files and drives no instrument.
  const bool viewing = !plan.openPaths.isEmpty();
  if (plan.plot) return app::RunPlot(*plan.plot, argc, argv);
  // A file-size limit makes the write that crosses it fail (EFBIG, reported
  // as a full disk) instead of ending the program in the middle of a row.
  std::signal(SIGXFSZ, SIG_IGN);
  // Termination signals reach the event loop, which ends the program as its
  // own Exit does; blocked before the driver backend or Qt starts a thread.
  app::TerminationSignals::Block();
  if (auto error = viewing ? std::nullopt : app::InstallInstrument(plan)) {
    std::fputs(qPrintable("tarvix: " + *error + '\n'), stderr);
    return 2;
  }
  if (plan.listDevices) return app::ListDevices();
  // --record, --capture, --measure and --spectrum need no display.
  if (unattended) {
    if (const auto note = app::IgnoredTimeBaseNote(plan)) {
      std::fputs(qPrintable("tarvix: " + *note + '\n'), stderr);
    }
    return app::RunUnattended(plan, argc, argv);
  }
  if (const auto missing = app::MissingDisplay(app::QtPlatformOption(arguments))) {
    std::fputs(qPrintable(*missing + '\n'), stderr);
    return 1;
  }

  std::optional<app::DisplayOpeningGuard> displayGuard(std::in_place);
  QApplication application(argc, argv);
  displayGuard.reset();
  QApplication::setApplicationDisplayName(QString());
  QGuiApplication::setDesktopFileName(QStringLiteral(TARVIX_APP_ID));
  ui::RegisterAssets();
  QApplication::setWindowIcon(ui::ProgramIcon());
  ui::QtDialogs dialogs;
  ui::ErrorReporter errors(dialogs,
                           ui::TitleFromExecutable(QCoreApplication::applicationFilePath()));

  app::TerminationSignals termination;
  if (!termination.Error().isEmpty()) {
    std::fputs(qPrintable("tarvix: " + termination.Error() + '\n'), stderr);
  }
  if (viewing) {
    QObject::connect(&termination, &app::TerminationSignals::received, &application,
                     [] { QCoreApplication::exit(0); });
    return app::RunViewers(plan.openPaths, dialogs, errors, QLocale::system());
  }
  app::Windows windows = app::CreateWindows(dialogs, errors, QLocale::system());
  // What the window plays: the capture it was started on, and the live
  // instrument it takes up when that is closed.
  std::optional<app::MainWindow::PlayedCapture> playing;
  if (plan.source == app::InstrumentSource::kReplay) {
    playing = app::MainWindow::PlayedCapture{plan.replayPath, plan.capturedBaudRate};
  }
  windows.mainWindow->UseInstruments(app::LiveInstrument(plan), playing);
  // Closed as by File > Exit; the loops of any dialog open then end too.
  QObject::connect(&termination, &app::TerminationSignals::received, windows.mainWindow.get(),
                   [&windows] {
                     windows.mainWindow->close();
                     QCoreApplication::exit(0);
                   });
  // The instrument connects, and its first frame is read, while the window
  // is placed and drawn.
  windows.mainWindow->BeginConnecting();
  ui::CentreOnScreen(*windows.mainWindow);
  windows.mainWindow->RestorePlacement();
  windows.mainWindow->show();
  const int status = application.exec();
  // An error of the shutdown itself (the data file's close) is still shown.
  QCoreApplication::sendPostedEvents(&errors, QEvent::MetaCall);
  return status;
}
