#include "app/Startup.h"

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <vector>

#include "app/RecordingWindow.h"
#include "ui/ErrorBox.h"

namespace app {

Windows CreateWindows(ui::Dialogs& dialogs, ui::ErrorReporter& errors, const QLocale& locale) {
  Windows windows;
  windows.mainWindow = std::make_unique<MainWindow>(dialogs, errors, locale);
  windows.options = std::make_unique<ui::OptionsDialog>(dialogs, errors);
  ui::Guarded(errors, [&] { windows.options->LoadAtStartup(); });
  windows.about = std::make_unique<ui::AboutBox>();
  windows.mainWindow->CompleteStartup(windows.options.get(), windows.about.get());
  return windows;
}

int RunViewers(const QStringList& paths, ui::Dialogs& dialogs, ui::ErrorReporter& errors,
               const QLocale& locale) {
  std::vector<QPointer<RecordingWindow>> windows;
  for (const QString& path : paths) {
    QString error;
    RecordingWindow* window = RecordingWindow::Open(path, dialogs, errors, locale, nullptr, error);
    if (!window) {
      std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(ui::ErrorBoxText(error)));
      continue;
    }
    window->show();
    windows.emplace_back(window);
  }
  if (windows.empty()) return 1;
  const int status = QApplication::exec();
  // Those still open when the loop was ended (a termination signal).
  for (const QPointer<RecordingWindow>& window : windows) delete window.data();
  return status;
}

}  // namespace app
