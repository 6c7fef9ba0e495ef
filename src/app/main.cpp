// Tarvix: starts the instrument, its three windows and the message loop.

#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Startup.h"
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
  if (auto error = app::InstallInstrument(*outcome.plan)) {
    std::fputs(qPrintable("tarvix: " + *error + '\n'), stderr);
    return 2;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QString());
  ui::RegisterAssets();
  QApplication::setWindowIcon(QIcon(":/tarvix.png"));
  ui::QtDialogs dialogs;
  ui::ErrorReporter errors(dialogs,
                           ui::TitleFromExecutable(QCoreApplication::applicationFilePath()));

  app::Windows windows = app::CreateWindows(dialogs, errors, QLocale::system());
  ui::CentreOnScreen(*windows.mainWindow);
  windows.mainWindow->show();  // the first connection check runs as it shows
  const int status = application.exec();
  // An error of the shutdown itself (the data file's close) is still shown.
  QCoreApplication::sendPostedEvents(&errors, QEvent::MetaCall);
  return status;
}
