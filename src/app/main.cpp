// Tarvix: starts the instrument, its three windows and the message loop.

#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Startup.h"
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
  const QString title = ui::TitleFromExecutable(QCoreApplication::applicationFilePath());
  ui::SetApplicationTitle(title);
  QApplication::setApplicationDisplayName(QString());
  ui::RegisterAssets();
  QApplication::setWindowIcon(QIcon(":/tarvix.png"));
  app::RouteDeviceErrorsToErrorBox();

  app::Windows windows = app::CreateWindows();
  app::TForm1& form1 = *windows.Form1;
  ui::CentreOnScreen(form1);
  form1.show();
  return application.exec();
}
