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
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/InstrumentLink.h"
#include "app/MeasurementsWindow.h"
#include "app/SpectrumWindow.h"
#include "app/SpeedButton.h"
#include "display/TraceDisplay.h"
#include "display/VoltageReadout.h"
#include "recorder/Recorder.h"
#include "ui/Dialogs.h"
#include "ui/ErrorBox.h"

class QAction;
class QMenu;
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

  // Starts the first connection check, and with it the first frame, before
  // the window is shown (start-up); otherwise the check alone starts as the
  // window first shows.
  void BeginConnecting();

  // The window's clock: the supervisor's second, the scope's next frame and
  // the recorder's interval, each asking the acquisition thread for work.
  void SupervisorTick();
  void ScopeTick();
  void RecorderTick();

  // A time-base button, or a connection: the recording ends, frames follow
  // one another again.
  // `keepFrameInFlight`: a scope frame asked for at the current time base
  // may stand.
  void EnterScopeMode(bool keepFrameInFlight = false);
  // What follows the read when a scope frame arrives: the readout, the
  // trigger search, the points, the picture and the measurements.
  void ScopeFrameArrived(const acquisition::Frame& frame);

  // Whether the last connection check found the instrument connected.
  bool InstrumentConnected() const { return link_.Connected(); }
  // Whether a frame has been asked for and not yet answered.
  bool FrameInFlight() const { return link_.FrameInFlight(); }
  // Scope mode, in which frames follow each other; otherwise recorder mode.
  bool InScopeMode() const { return scopeMode_; }
  // Whether a single shot waits for its frame.
  bool SingleArmed() const { return singleArmed_; }
  // Whether a scope frame is asked for as soon as the last is answered, so
  // that its transfer overlaps the drawing (on by default). Off, the next is
  // asked for from the event loop once the last is drawn: tests that script
  // the driver between frames use that.
  void SetTransfersOverlapDrawing(bool overlap) { transfersOverlapDrawing_ = overlap; }

  // A capture file playing in place of the live instrument: its path and,
  // when the file states it, the baud rate its frames were taken at.
  struct PlayedCapture {
    QString path;
    std::optional<std::int32_t> baudRate;
  };
  using LiveInstrument = std::function<std::unique_ptr<ftd2xx::DriverBackend>()>;
  // Where the live instrument comes from, to be taken up again when a
  // capture is closed, and the capture the program started on (already
  // installed), if any. Given before the window is shown.
  void UseInstruments(LiveInstrument live, std::optional<PlayedCapture> playing);
  // Plays the capture file at `path` in place of the instrument, which is
  // released meanwhile; the acquisition thread switches the driver. A file
  // that cannot be played is reported, and what played goes on.
  void OpenCapture(const QString& path);
  // Takes up the live instrument again in place of the capture playing.
  void CloseCapture();
  // The capture playing, if any.
  const std::optional<PlayedCapture>& PlayingCapture() const { return playing_; }
  // Whether a switch of the instrument waits for its answer.
  bool SwitchingInstrument() const { return link_.Switching(); }

  // The window's size and place as it was left, brought within the screen's
  // available area; none stored keeps the face's own size. Called before the
  // window is first shown. Saved again when it closes.
  void RestorePlacement();
  void SavePlacement() const;

  const display::TraceView& traceView() const { return traceView_; }
  const recorder::Recorder& dataRecorder() const { return recorder_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // A new font resizes the headings and keeps them apart.
  void changeEvent(QEvent* event) override;

 private:
  // Handlers, named after what they do.
  void LoadGridPicture();
  void TimeBaseClicked(SpeedButton* sender);
  void RecorderIntervalClicked(SpeedButton* sender);
  void DividerClicked(SpeedButton* sender);
  void ShowCursorReadings();
  void SaveImageChosen();
  QString PictureCaption() const;
  void ChooseDataFileChosen();
  // File > Open recording... (Ctrl+O): a data file in a viewer window of its own.
  void OpenRecordingChosen();
  void SetupChosen();
  void AboutChosen();
  void ExitChosen();
  // File > Export trace... (Ctrl+E): the trace on screen as CSV.
  void ExportTraceChosen();
  // File > Export frame... (Ctrl+Shift+E): every decoded sample of the frame
  // drawn, as CSV, or as a WAV file when the name ends in ".wav".
  void ExportFrameChosen();
  // Writes the frame drawn as the WAV file or CSV its name asks for.
  void WriteShownFrame(const QString& path);
  // File > Open capture... (Ctrl+Shift+O) and File > Close capture (Ctrl+W).
  void OpenCaptureChosen();
  void CloseCaptureChosen();
  // Scope > Single (F6): the next frame (with "EXT": the next one in which
  // the trigger search finds a crossing) is drawn, then acquiring stops as
  // with OFF.
  void SingleChosen();
  // Scope > Auto trigger, Normal trigger and Trigger position.
  void BuildTriggerMenu(QMenu& scope);
  void TriggerPositionChosen(std::int32_t percent);
  // Marks the trace area "Waiting for trigger", or takes the mark away.
  void ShowWaitingForTrigger(bool waiting);
  // Escape or OFF while a single shot waits: it waits no more, and
  // acquiring stops as with OFF.
  void CancelSingle();
  // The single shot is over, taken or not: its mark goes.
  void DisarmSingle();

  void StartRecording();
  void RecorderFrameArrived(const acquisition::Frame& frame);

  void BuildControls(const QLocale& locale);
  void BuildMenu();
  void NameControls();
  SpeedButton* AddButton(QButtonGroup* group, QWidget* parent, const QString& caption, int tag,
                         QRect geometry, void (MainWindow::*handler)(SpeedButton*));
  QLabel* AddLabel(QWidget* parent, const QString& text, QPoint position);
  static void Describe(QWidget* control, const QString& name, const QString& tip);
  void KeepHeadingsApart();
  void AddRule(QWidget* parent, QPoint position);

  // A tick: asks for a frame for `use` unless the power is off (the link
  // also waits for a connection and for the frame in flight).
  FrameRequest RequestFrame(FrameUse use);
  // Drops the frame in flight, if any: it will not be drawn.
  void AbandonFrame();
  void FrameArrived(FrameUse use, const acquisition::Frame& frame);
  void FrameAnswered(FrameUse use);
  void ShowConnection(const acquisition::ConnectionResult& result, bool newReason);
  void DriverSwitched(const acquisition::DriverSwitched& result);
  // Puts down the time-base button of the capture playing, if it states one.
  void ShowCapturesTimeBase();
  // The title names the capture playing; Close capture is offered with one.
  void ShowInstrumentSource();
  // The description the connection check opens: the Device ID, or the
  // replayed capture's own while one plays.
  std::string DeviceDescription() const;
  void ShowWhyNotConnected(const QString& reason, bool newReason);
  void RenderTrace();
  // Export is offered while a scope trace is on screen.
  void UpdateExportAction();
  // Runs the save dialog; a confirmed name becomes the dialog's file name and
  // its folder the current directory.
  bool RunSaveDialog(ui::SaveFileRequest& dialog);

  // The controls; each carries its member's name as object name.
  // Regions and readout.
  display::TracePanel* traceArea_ = nullptr;
  QFrame* controlPanel_ = nullptr;  // right-hand: readout, recorder, scope, sync
  QFrame* dividerPanel_ = nullptr;  // bottom: input divider and power
  display::VoltageReadout* readout_ = nullptr;
  std::vector<QLabel*> headings_;
  QLabel* timeDivHeading_ = nullptr;
  QLabel* recorderHeading_ = nullptr;

  // Recorder intervals and scope time bases: one exclusive group.
  SpeedButton* recorder50s_ = nullptr;
  SpeedButton* recorder30s_ = nullptr;
  SpeedButton* recorder10s_ = nullptr;
  SpeedButton* recorder5s_ = nullptr;
  SpeedButton* recorder3s_ = nullptr;
  SpeedButton* recorder1s_ = nullptr;
  SpeedButton* timeBase100ms_ = nullptr;
  SpeedButton* timeBase50ms_ = nullptr;
  SpeedButton* timeBase30ms_ = nullptr;
  SpeedButton* timeBase10ms_ = nullptr;
  SpeedButton* timeBase5ms_ = nullptr;
  SpeedButton* timeBase3ms_ = nullptr;
  // Sync, edge, trigger level.
  SpeedButton* syncInternal_ = nullptr;
  SpeedButton* syncExternal_ = nullptr;
  SpeedButton* risingEdge_ = nullptr;
  SpeedButton* fallingEdge_ = nullptr;
  QSlider* triggerLevel_ = nullptr;
  // Input divider and power.
  SpeedButton* divider1_ = nullptr;
  SpeedButton* divider10_ = nullptr;
  SpeedButton* divider100_ = nullptr;
  SpeedButton* powerOn_ = nullptr;
  SpeedButton* powerOff_ = nullptr;

  QTimer* supervisorTimer_ = nullptr;
  QTimer* recorderTimer_ = nullptr;

  QAction* openCaptureAction_ = nullptr;
  QAction* closeCaptureAction_ = nullptr;
  QAction* chooseDataFileAction_ = nullptr;
  QAction* openRecordingAction_ = nullptr;
  QAction* saveImageAction_ = nullptr;
  QAction* exportTraceAction_ = nullptr;
  QAction* exportFrameAction_ = nullptr;
  QAction* measurementsAction_ = nullptr;
  QAction* spectrumAction_ = nullptr;
  QAction* cursorsAction_ = nullptr;  // View > Cursors (F8)
  QAction* singleAction_ = nullptr;
  QAction* cancelSingleAction_ = nullptr;  // Escape, while a single shot waits
  QAction* autoTriggerAction_ = nullptr;
  QAction* normalTriggerAction_ = nullptr;
  QMenu* triggerPositionMenu_ = nullptr;
  // Where the trigger crossing stands on screen, in percent of the trace.
  std::int32_t triggerPosition_ = 0;
  QAction* exitAction_ = nullptr;
  QAction* setupAction_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QAction* openMenuAction_ = nullptr;  // F10: the menu bar's first menu

  // The zero adjustment the frames were decoded with, so measurements know
  // the converter's end codes in them.
  std::int32_t ZeroAdjust() const;

  // The two save dialogs: what they propose and remember.
  ui::SaveFileRequest saveImageDialog_{"Save Image", "image.bmp", "BMP", "*.bmp"};
  ui::SaveFileRequest dataFileDialog_{"Data File", "data.txt", "TXT", "*.txt"};
  ui::SaveFileRequest exportDialog_{"Export Trace", "trace.csv", "CSV", "*.csv"};
  ui::SaveFileRequest exportFrameDialog_{"Export Frame", "frame.csv", "CSV or WAV", "*.csv *.wav"};
  ui::OpenFileRequest openCaptureDialog_{"Open Capture", "Captures", "*.bin"};

  MeasurementsWindow* measurementsWindow_ = nullptr;
  SpectrumWindow* spectrumWindow_ = nullptr;

  ui::Dialogs& dialogs_;
  ui::ErrorReporter& errors_;
  ui::OptionsDialog* options_ = nullptr;
  ui::AboutBox* about_ = nullptr;

  display::TraceView traceView_;
  recorder::Recorder recorder_;
  const QLocale locale_;  // the regional formats, for the windows it opens
  // How the trace on screen was taken, for its export: the baud rate and the
  // divider's factor of the scope frame drawn last; 0 while none is drawn.
  std::int32_t shownBaudRate_ = 0;
  std::int32_t shownFactor_ = 0;
  // The scope frame drawn last, whole, and where its trace starts.
  acquisition::Frame shownFrame_;
  std::size_t shownStart_ = 0;
  bool singleArmed_ = false;
  bool transfersOverlapDrawing_ = true;
  // Scope mode (as opposed to recorder mode): frames follow one another.
  bool scopeMode_ = true;
  QTimer* nextScopeFrame_ = nullptr;

  bool firstShown_ = false;
  bool connectingBegun_ = false;
  // The first frame was asked for with the first connection check.
  bool firstFrameAhead_ = false;

  LiveInstrument live_;
  std::optional<PlayedCapture> playing_;
  // What each driver switch asked for puts in place, oldest first: a capture,
  // or the live instrument (nothing).
  std::deque<std::optional<PlayedCapture>> switchesAsked_;

  // Last, so that it is stopped before anything it reports to goes away.
  InstrumentLink link_;
};

}  // namespace app
