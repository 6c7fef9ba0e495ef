#include "app/Startup.h"

#include <QApplication>

#include "device/D2XXUnit.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"

namespace app {

// The dialogs are top-level windows of their own: each of the three is owned
// by its unique_ptr alone, so they can be destroyed in any order.
Windows CreateWindows() {
  Windows windows;
  windows.Form1 = std::make_unique<TForm1>();
  windows.Form2 = std::make_unique<ui::TForm2>();
  ui::Guarded([&] { windows.Form2->FormCreate(); });
  windows.AboutBox = std::make_unique<ui::TAboutBox>();
  windows.Form1->CompleteStartup(windows.Form2.get(), windows.AboutBox.get());
  return windows;
}

void RouteDeviceErrorsToErrorBox() {
  d2xx::SetErrorBoxHook([](const std::string& message) {
    ui::ActiveDialogs().ShowError(QApplication::activeWindow(), "Error",
                                  QString::fromStdString(message));
  });
}

}  // namespace app
