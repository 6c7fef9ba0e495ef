#pragma once
// The main window: trace area, readout, the recorder, scope and sync groups,
// the input divider and power buttons, the menu and the three timers. Its
// handlers wire the controls to the device, acquisition, display and recorder.

#include <QButtonGroup>
#include <QLabel>
#include <QMainWindow>
#include <QSlider>
#include <QTimer>

#include "app/SpeedButton.h"
#include "device/ConnectionSupervisor.h"
#include "ui/Dialogs.h"

class QAction;
class QFrame;

namespace display {
class TracePanel;
class ReadoutPanel;
}  // namespace display

namespace ui {
class TForm2;
class TAboutBox;
}  // namespace ui

namespace app {

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  TForm1();
  ~TForm1() override;

  // Start-up hands over the dialogs once they exist; supervisor ticks before
  // that do nothing.
  void CompleteStartup(ui::TForm2* options, ui::TAboutBox* about);
  bool StartupComplete() const { return form2_ != nullptr; }

  // Handlers, named after component and event.
  void FormCreate();
  void FormDestroy();
  void Timer2Timer();
  void Timer_sTimer();
  void timer_rTimer();
  void b_sClick(SpeedButton* sender);
  void b_rClick(SpeedButton* sender);
  void b_dClick(SpeedButton* sender);
  void Savescreenshot1Click();
  void Choicedatafile1Click();
  void Setup1Click();
  void About1Click();
  void Exit1Click();

  void EnterScopeMode();
  void StartRecording();

  // Regions and readout.
  display::TracePanel* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  display::ReadoutPanel* Panel4 = nullptr;

  // Recorder intervals and scope time bases: one exclusive group.
  SpeedButton* SpeedButton6 = nullptr;
  SpeedButton* SpeedButton9 = nullptr;
  SpeedButton* SpeedButton10 = nullptr;
  SpeedButton* SpeedButton7 = nullptr;
  SpeedButton* SpeedButton8 = nullptr;
  SpeedButton* SpeedButton11 = nullptr;
  SpeedButton* b_s1 = nullptr;
  SpeedButton* SpeedButton4 = nullptr;
  SpeedButton* SpeedButton5 = nullptr;
  SpeedButton* b_s2 = nullptr;
  SpeedButton* b_s3 = nullptr;
  SpeedButton* b_s4 = nullptr;
  // Sync, edge, trigger level.
  SpeedButton* b_ti = nullptr;
  SpeedButton* b_te = nullptr;
  SpeedButton* b_e1 = nullptr;
  SpeedButton* b_e2 = nullptr;
  QSlider* level = nullptr;
  // Input divider and power.
  SpeedButton* SpeedButton1 = nullptr;
  SpeedButton* SpeedButton2 = nullptr;
  SpeedButton* SpeedButton3 = nullptr;
  SpeedButton* b_on = nullptr;
  SpeedButton* b_off = nullptr;

  QTimer* Timer_s = nullptr;
  QTimer* Timer2 = nullptr;
  QTimer* timer_r = nullptr;

  QAction* Choicedatafile1 = nullptr;
  QAction* Savescreenshot1 = nullptr;
  QAction* Exit1 = nullptr;
  QAction* Setup1 = nullptr;
  QAction* About1 = nullptr;

  // The two save dialogs: what they propose and remember.
  ui::SaveFileRequest SaveDialog1{"Save Image", "image.bmp", "BMP", "*.bmp"};
  ui::SaveFileRequest SaveDialog2{"Data File", "data.txt", "TXT", "*.txt"};

  // The links through which the connection supervisor reaches this window.
  connection::SupervisorLinks SupervisorLinks();

 private:
  void BuildControls();
  void BuildMenu();
  SpeedButton* AddButton(QButtonGroup* group, QWidget* parent, const QString& caption, int tag,
                         QRect geometry, void (TForm1::*handler)(SpeedButton*));
  QLabel* AddLabel(QWidget* parent, const QString& text, QPoint position);
  void AddRule(QWidget* parent, QPoint position);
  bool AcquisitionMayRun() const;
  // Runs the save dialog; a confirmed name becomes the dialog's file name and
  // its folder the current directory.
  bool RunSaveDialog(ui::SaveFileRequest& dialog);

  void closeEvent(QCloseEvent* event) override;

  ui::TForm2* form2_ = nullptr;
  ui::TAboutBox* aboutBox_ = nullptr;
};

}  // namespace app
