#pragma once
// The main window: trace area, readout, the recorder, scope and sync groups,
// the input divider and power buttons, the menu and the three timers. It owns
// the trace view, the recorder and the acquisition thread; its handlers only
// wire them together. Nothing here waits for the instrument: a tick asks the
// acquisition thread for a frame, and the work that followed the read runs
// when the frame arrives.

#include <QButtonGroup>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QSlider>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "app/InstrumentLink.h"
#include "app/MeasurementsWindow.h"
#include "app/SpeedButton.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"
#include "recorder/Recorder.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"

class QAction;
class QFrame;

namespace ui {
class OptionsDialog;
class AboutBox;
}  // namespace ui

namespace app {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `locale` gives the readout's and the data file's regional formats.
  MainWindow(ui::Dialogs& dialogs, ui::ErrorReporter& errors, const QLocale& locale);
  ~MainWindow() override;

  // Start-up hands over the dialogs once they exist; supervisor ticks before
  // that do nothing.
  void CompleteStartup(ui::OptionsDialog* options, ui::AboutBox* about);
  bool StartupComplete() const { return options_ != nullptr; }

  // Handlers, named after what they do.
  void LoadGridPicture();
  void SupervisorTick();
  void ScopeTick();
  void RecorderTick();
  void TimeBaseClicked(SpeedButton* sender);
  void RecorderIntervalClicked(SpeedButton* sender);
  void DividerClicked(SpeedButton* sender);
  void SaveImageChosen();
  void ChooseDataFileChosen();
  void SetupChosen();
  void AboutChosen();
  void ExitChosen();
  // File > Export trace... (Ctrl+E): the trace on screen as CSV.
  void ExportTraceChosen();
  // Scope > Single (F6): the next frame (with "EXT": the next one in which
  // the trigger search finds a crossing) is drawn, then acquiring stops as
  // with OFF.
  void SingleChosen();

  void EnterScopeMode();
  void StartRecording();

  // What follows the read, when a frame arrives: the readout, the trigger
  // search, the points and the picture; for the recorder also the row and
  // the strip chart's point.
  void ScopeFrameArrived(const acquisition::Frame& frame);
  void RecorderFrameArrived(const acquisition::Frame& frame);

  // Whether the last connection check found the instrument connected.
  bool InstrumentConnected() const { return link_.Connected(); }
  // Whether a frame has been asked for and not yet answered.
  bool FrameInFlight() const { return link_.FrameInFlight(); }

  const display::TraceView& traceView() const { return traceView_; }
  const recorder::Recorder& dataRecorder() const { return recorder_; }

  // Regions and readout.
  display::TracePanel* traceArea = nullptr;
  QFrame* controlPanel = nullptr;  // right-hand: readout, recorder, scope, sync
  QFrame* dividerPanel = nullptr;  // bottom: input divider and power
  display::VoltageReadout* readout = nullptr;

  // Recorder intervals and scope time bases: one exclusive group.
  SpeedButton* recorder50s = nullptr;
  SpeedButton* recorder30s = nullptr;
  SpeedButton* recorder10s = nullptr;
  SpeedButton* recorder5s = nullptr;
  SpeedButton* recorder3s = nullptr;
  SpeedButton* recorder1s = nullptr;
  SpeedButton* timeBase100ms = nullptr;
  SpeedButton* timeBase50ms = nullptr;
  SpeedButton* timeBase30ms = nullptr;
  SpeedButton* timeBase10ms = nullptr;
  SpeedButton* timeBase5ms = nullptr;
  SpeedButton* timeBase3ms = nullptr;
  // Sync, edge, trigger level.
  SpeedButton* syncInternal = nullptr;
  SpeedButton* syncExternal = nullptr;
  SpeedButton* risingEdge = nullptr;
  SpeedButton* fallingEdge = nullptr;
  QSlider* triggerLevel = nullptr;
  // Input divider and power.
  SpeedButton* divider1 = nullptr;
  SpeedButton* divider10 = nullptr;
  SpeedButton* divider100 = nullptr;
  SpeedButton* powerOn = nullptr;
  SpeedButton* powerOff = nullptr;

  QTimer* scopeTimer = nullptr;
  QTimer* supervisorTimer = nullptr;
  QTimer* recorderTimer = nullptr;

  QAction* chooseDataFileAction = nullptr;
  QAction* saveImageAction = nullptr;
  QAction* exportTraceAction = nullptr;
  QAction* measurementsAction = nullptr;
  QAction* singleAction = nullptr;
  QAction* exitAction = nullptr;
  QAction* setupAction = nullptr;
  QAction* aboutAction = nullptr;

  // The two save dialogs: what they propose and remember.
  ui::SaveFileRequest saveImageDialog{"Save Image", "image.bmp", "BMP", "*.bmp"};
  ui::SaveFileRequest dataFileDialog{"Data File", "data.txt", "TXT", "*.txt"};
  ui::SaveFileRequest exportDialog{"Export Trace", "trace.csv", "CSV", "*.csv"};

  MeasurementsWindow* measurementsWindow = nullptr;
  // Whether a single shot waits for its frame.
  bool SingleArmed() const { return singleArmed_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls(const QLocale& locale);
  void BuildMenu();
  SpeedButton* AddButton(QButtonGroup* group, QWidget* parent, const QString& caption, int tag,
                         QRect geometry, void (MainWindow::*handler)(SpeedButton*));
  QLabel* AddLabel(QWidget* parent, const QString& text, QPoint position);
  void AddRule(QWidget* parent, QPoint position);

  // A tick: asks for a frame for `use` unless the power is off (the link
  // also waits for a connection and for the frame in flight).
  FrameRequest RequestFrame(FrameUse use);
  // Drops the frame in flight, if any: it will not be drawn.
  void AbandonFrame();
  void FrameArrived(FrameUse use, const acquisition::Frame& frame);
  void WaitingTickDue(FrameUse use);
  void ShowConnection(const acquisition::ConnectionResult& result, bool newReason);
  void ShowWhyNotConnected(const QString& reason, bool newReason);
  void RenderTrace();
  // Export is offered while a scope trace is on screen.
  void UpdateExportAction();
  // Runs the save dialog; a confirmed name becomes the dialog's file name and
  // its folder the current directory.
  bool RunSaveDialog(ui::SaveFileRequest& dialog);

  ui::Dialogs& dialogs_;
  ui::ErrorReporter& errors_;
  ui::OptionsDialog* options_ = nullptr;
  ui::AboutBox* about_ = nullptr;

  display::TraceView traceView_;
  recorder::Recorder recorder_;
  // How the trace on screen was taken, for its export: the baud rate and the
  // divider's factor of the scope frame drawn last; 0 while none is drawn.
  std::int32_t shownBaudRate_ = 0;
  std::int32_t shownFactor_ = 0;
  bool singleArmed_ = false;

  bool firstShown_ = false;

  // Last, so that it is stopped before anything it reports to goes away.
  InstrumentLink link_;
};

}  // namespace app
