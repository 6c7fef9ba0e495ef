#pragma once
// Creates the program's three windows in order: the main window, then the
// hidden Options dialog and About box.

#include <memory>

#include "app/MainWindow.h"
#include "ui/AboutBox.h"
#include "ui/OptionsDialog.h"

namespace app {

struct Windows {
  std::unique_ptr<TForm1> Form1;
  std::unique_ptr<ui::TForm2> Form2;
  std::unique_ptr<ui::TAboutBox> AboutBox;
};

// Errors raised while a window's creation handler runs are shown in the
// error box and start-up goes on with the next step.
Windows CreateWindows();

// Device errors are shown in a modal box captioned "Error".
void RouteDeviceErrorsToErrorBox();

}  // namespace app
