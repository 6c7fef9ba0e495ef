#pragma once
// Creates the program's three windows in order: the main window, then the
// hidden Options dialog and About box.

#include <QLocale>
#include <memory>

#include "app/MainWindow.h"
#include "ui/AboutBox.h"
#include "ui/OptionsDialog.h"

namespace app {

// Each window is owned by its unique_ptr alone (the dialogs are top-level
// windows of their own), so they can be destroyed in any order.
struct Windows {
  std::unique_ptr<MainWindow> mainWindow;
  std::unique_ptr<ui::OptionsDialog> options;
  std::unique_ptr<ui::AboutBox> about;
};

// Errors raised while a window's creation handler runs at start-up go to
// `errors`, and start-up goes on with the next step. `locale` gives the
// regional formats of the readout and the data file.
Windows CreateWindows(ui::Dialogs& dialogs, ui::ErrorReporter& errors, const QLocale& locale);

// The recording viewer alone (--open, data files named): a window for each
// file that can be read, the others said on stderr; runs until the last
// window closes or the event loop is ended. Returns the exit status: 1 when no file could be opened,
// else the event loop's.
int RunViewers(const QStringList& paths, ui::Dialogs& dialogs, ui::ErrorReporter& errors,
               const QLocale& locale);

}  // namespace app
