#include "app/Startup.h"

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

}  // namespace app
