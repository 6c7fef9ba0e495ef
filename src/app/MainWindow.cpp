#include "app/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QMenuBar>
#include <algorithm>
#include <array>
#include <cstdio>

#include "acquisition/ScopeMode.h"
#include "app/RecorderTick.h"
#include "app/RecordingWindow.h"
#include "display/ScopeFace.h"
#include "device/NoInstrumentReason.h"
#include "device/ReplayDriver.h"
#include "measure/FrameExport.h"
#include "measure/Measurements.h"
#include "recorder/RecorderIntervals.h"
#include "recorder/StripChart.h"
#include "ui/AboutBox.h"
#include "ui/FormLook.h"
#include "ui/OptionsDialog.h"
#include "ui/WindowPlacement.h"

namespace app {

namespace {

constexpr int kClientWidth = 505;
constexpr int kClientHeight = 363;
constexpr int kSupervisorIntervalMs = 1000;
// Where the window was left, in its own group of the settings.
constexpr char kPlacementGroup[] = "Window";
constexpr int kRecorderStartIntervalMs = 1000;
// Where the "Recorder" heading starts, and the least room between it and
// "TIME/DIV" to its left, in pixels.
constexpr int kRecorderHeadingLeft = 56;
constexpr int kHeadingAir = 5;

// A 41 x 22 button of a group of six laid out in two rows of three, the
// first row at `top`.
QRect ButtonPlace(std::size_t index, int top) {
  const int column = static_cast<int>(index % 3);
  const int row = static_cast<int>(index / 3);
  return {8 + 48 * column, top + 32 * row, 41, 22};
}

}  // namespace

MainWindow::MainWindow(ui::Dialogs& dialogs, ui::ErrorReporter& errors, const QLocale& locale)
    : dialogs_(dialogs),
      errors_(errors),
      recorder_(locale),
      locale_(locale),
      link_({[this](FrameUse use, const acquisition::Frame& frame) { FrameArrived(use, frame); },
             [this](const acquisition::ConnectionResult& result, bool newReason) {
               ShowConnection(result, newReason);
             },
             [this](const acquisition::DeviceError& failure) {
               errors_.Report(QStringLiteral("Error"), QString::fromStdString(failure.message));
             },
             [this](FrameUse use) { FrameAnswered(use); },
             [this](const acquisition::DriverSwitched& result) { DriverSwitched(result); }}) {
  setWindowTitle("Tarvix");
  setFont(ui::FormFont());
  ui::RegisterAssets();
  BuildMenu();
  BuildControls(locale);

  // Scope frames follow each other as fast as the instrument answers: the
  // next is asked for from the event loop once the last has been handled,
  // and nothing wakes the window while one is in flight.
  nextScopeFrame_ = new QTimer(this);
  nextScopeFrame_->setObjectName(QStringLiteral("nextScopeFrame"));
  nextScopeFrame_->setSingleShot(true);
  nextScopeFrame_->setInterval(0);
  connect(nextScopeFrame_, &QTimer::timeout, this, &MainWindow::ScopeTick);
  supervisorTimer_ = new QTimer(this);
  supervisorTimer_->setInterval(kSupervisorIntervalMs);
  connect(supervisorTimer_, &QTimer::timeout, this, &MainWindow::SupervisorTick);
  recorderTimer_ = new QTimer(this);
  recorderTimer_->setInterval(kRecorderStartIntervalMs);
  connect(recorderTimer_, &QTimer::timeout, this, &MainWindow::RecorderTick);
  supervisorTimer_->start();

  measurementsWindow_ = new MeasurementsWindow(locale, this);
  connect(measurementsWindow_, &MeasurementsWindow::visibilityChanged, measurementsAction_,
          &QAction::setChecked);
  measurementsWindow_->SetCoverableArea(traceArea_);
  traceArea_->SetQuantityText(
      [locale](double value, const QString& unit) { return QuantityText(value, unit, locale); });
  connect(traceArea_, &display::TracePanel::cursorsChanged, this, [this] { ShowCursorReadings(); });
  spectrumWindow_ = new SpectrumWindow(locale, this);
  connect(spectrumWindow_, &SpectrumWindow::visibilityChanged, spectrumAction_,
          &QAction::setChecked);
  UpdateExportAction();

  NameControls();
  ui::Guarded(errors_, [this] { LoadGridPicture(); });
}

// Each control carries its member's name, by which tests and tools find it.
void MainWindow::NameControls() {
  const std::initializer_list<std::pair<QObject*, const char*>> controls = {
      {traceArea_, "traceArea"},
      {controlPanel_, "controlPanel"},
      {dividerPanel_, "dividerPanel"},
      {readout_, "readout"},
      {recorder50s_, "recorder50s"},
      {recorder30s_, "recorder30s"},
      {recorder10s_, "recorder10s"},
      {recorder5s_, "recorder5s"},
      {recorder3s_, "recorder3s"},
      {recorder1s_, "recorder1s"},
      {timeBase100ms_, "timeBase100ms"},
      {timeBase50ms_, "timeBase50ms"},
      {timeBase30ms_, "timeBase30ms"},
      {timeBase10ms_, "timeBase10ms"},
      {timeBase5ms_, "timeBase5ms"},
      {timeBase3ms_, "timeBase3ms"},
      {syncInternal_, "syncInternal"},
      {syncExternal_, "syncExternal"},
      {risingEdge_, "risingEdge"},
      {fallingEdge_, "fallingEdge"},
      {triggerLevel_, "triggerLevel"},
      {divider1_, "divider1"},
      {divider10_, "divider10"},
      {divider100_, "divider100"},
      {powerOn_, "powerOn"},
      {powerOff_, "powerOff"},
      {supervisorTimer_, "supervisorTimer"},
      {recorderTimer_, "recorderTimer"},
      {openCaptureAction_, "openCaptureAction"},
      {closeCaptureAction_, "closeCaptureAction"},
      {chooseDataFileAction_, "chooseDataFileAction"},
      {openRecordingAction_, "openRecordingAction"},
      {saveImageAction_, "saveImageAction"},
      {exportTraceAction_, "exportTraceAction"},
      {exportFrameAction_, "exportFrameAction"},
      {measurementsAction_, "measurementsAction"},
      {spectrumAction_, "spectrumAction"},
      {cursorsAction_, "cursorsAction"},
      {singleAction_, "singleAction"},
      {autoTriggerAction_, "autoTriggerAction"},
      {normalTriggerAction_, "normalTriggerAction"},
      {triggerPositionMenu_, "triggerPositionMenu"},
      {cancelSingleAction_, "cancelSingleAction"},
      {exitAction_, "exitAction"},
      {setupAction_, "setupAction"},
      {aboutAction_, "aboutAction"},
      {openMenuAction_, "openMenuAction"},
      {measurementsWindow_, "measurementsWindow"},
      {spectrumWindow_, "spectrumWindow"}};
  for (const auto& [control, name] : controls) control->setObjectName(QString::fromLatin1(name));
}

MainWindow::~MainWindow() {
  link_.Stop();
}

void MainWindow::BuildMenu() {
  // Alt and the underlined letter open a menu, F10 the first one; the
  // function keys stay the items' accelerators.
  QMenu* file = menuBar()->addMenu("&File");
  openCaptureAction_ = file->addAction("Open ca&pture...");
  openCaptureAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  closeCaptureAction_ = file->addAction("C&lose capture");
  closeCaptureAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  closeCaptureAction_->setEnabled(false);
  file->addSeparator();
  chooseDataFileAction_ = file->addAction("&Choice data file...");
  chooseDataFileAction_->setShortcut(Qt::Key_F4);
  saveImageAction_ = file->addAction("&Save Image...");
  saveImageAction_->setShortcut(Qt::Key_F2);
  exportTraceAction_ = file->addAction("&Export trace...");
  exportTraceAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  exportFrameAction_ = file->addAction("Export &frame...");
  exportFrameAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
  file->addSeparator();
  openRecordingAction_ = file->addAction("&Open recording...");
  openRecordingAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(openRecordingAction_, &QAction::triggered, this, [this] { OpenRecordingChosen(); });
  file->addSeparator();
  exitAction_ = file->addAction("E&xit");
  exitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  QMenu* view = menuBar()->addMenu("&View");
  measurementsAction_ = view->addAction("&Measurements");
  measurementsAction_->setShortcut(Qt::Key_F5);
  measurementsAction_->setCheckable(true);
  spectrumAction_ = view->addAction("&Spectrum");
  spectrumAction_->setShortcut(Qt::Key_F7);
  spectrumAction_->setCheckable(true);
  cursorsAction_ = view->addAction("&Cursors");
  cursorsAction_->setShortcut(Qt::Key_F8);
  cursorsAction_->setCheckable(true);
  QMenu* scope = menuBar()->addMenu("&Scope");
  singleAction_ = scope->addAction("S&ingle");
  singleAction_->setShortcut(Qt::Key_F6);
  BuildTriggerMenu(*scope);
  // Not in the menu: Escape is only taken while a single shot waits.
  cancelSingleAction_ = new QAction(tr("Cancel single shot"), this);
  cancelSingleAction_->setShortcut(Qt::Key_Escape);
  cancelSingleAction_->setEnabled(false);
  addAction(cancelSingleAction_);
  QMenu* options = menuBar()->addMenu("&Options");
  setupAction_ = options->addAction("&Setup");
  setupAction_->setShortcut(Qt::Key_F12);
  QMenu* help = menuBar()->addMenu("&Help");
  aboutAction_ = help->addAction("&About...");
  openMenuAction_ = new QAction(this);
  openMenuAction_->setShortcut(Qt::Key_F10);
  addAction(openMenuAction_);
  connect(openMenuAction_, &QAction::triggered, this,
          [this] { menuBar()->setActiveAction(menuBar()->actions().value(0)); });
  connect(openCaptureAction_, &QAction::triggered, this, [this] { OpenCaptureChosen(); });
  connect(closeCaptureAction_, &QAction::triggered, this, [this] { CloseCaptureChosen(); });
  connect(chooseDataFileAction_, &QAction::triggered, this, [this] { ChooseDataFileChosen(); });
  connect(saveImageAction_, &QAction::triggered, this, [this] { SaveImageChosen(); });
  connect(exportTraceAction_, &QAction::triggered, this, [this] { ExportTraceChosen(); });
  connect(exportFrameAction_, &QAction::triggered, this, [this] { ExportFrameChosen(); });
  connect(measurementsAction_, &QAction::triggered, this,
          [this](bool open) { measurementsWindow_->setVisible(open); });
  connect(spectrumAction_, &QAction::triggered, this,
          [this](bool open) { spectrumWindow_->setVisible(open); });
  connect(cursorsAction_, &QAction::triggered, this,
          [this](bool shown) { traceArea_->ShowCursors(shown); });
  connect(singleAction_, &QAction::triggered, this, [this] { SingleChosen(); });
  connect(cancelSingleAction_, &QAction::triggered, this, [this] { CancelSingle(); });
  connect(exitAction_, &QAction::triggered, this, [this] { ExitChosen(); });
  connect(setupAction_, &QAction::triggered, this, [this] { SetupChosen(); });
  connect(aboutAction_, &QAction::triggered, this, [this] { AboutChosen(); });
}

// With EXT: Auto draws a frame without a crossing free running, Normal keeps
// the last triggered trace. The position is where the crossing stands.
void MainWindow::BuildTriggerMenu(QMenu& scope) {
  scope.addSeparator();
  auto* modes = new QActionGroup(this);
  autoTriggerAction_ = modes->addAction(tr("&Auto trigger"));
  normalTriggerAction_ = modes->addAction(tr("&Normal trigger"));
  for (QAction* mode : modes->actions()) {
    mode->setCheckable(true);
    scope.addAction(mode);
  }
  autoTriggerAction_->setChecked(true);
  connect(modes, &QActionGroup::triggered, this, [this] {
    if (autoTriggerAction_->isChecked()) {
      ShowWaitingForTrigger(singleArmed_ && syncExternal_->isChecked());
    }
  });
  QMenu* positions = scope.addMenu(tr("Trigger &position"));
  auto* group = new QActionGroup(this);
  for (const int percent : {0, 10, 25, 50, 75, 90}) {
    QAction* position = group->addAction(tr("%1 %").arg(percent));
    position->setData(percent);
    position->setCheckable(true);
    position->setChecked(percent == 0);
    positions->addAction(position);
  }
  connect(group, &QActionGroup::triggered, this, [this](QAction* position) {
    ui::Guarded(errors_, [&] { TriggerPositionChosen(position->data().toInt()); });
  });
  triggerPositionMenu_ = positions;
}

// A held trace is placed again at once; live ones follow from the next frame.
void MainWindow::TriggerPositionChosen(std::int32_t percent) {
  triggerPosition_ = percent;
  if (shownBaudRate_ != 0 && powerOff_->isChecked() && scopeMode_ && !singleArmed_) {
    const acquisition::Frame held = shownFrame_;
    ScopeFrameArrived(held);
  }
}

void MainWindow::ShowWaitingForTrigger(bool waiting) {
  if (traceView_.WaitingForTrigger() == waiting) return;
  traceView_.ShowWaitingForTrigger(waiting);
  traceArea_->setAccessibleDescription(waiting ? tr("Waiting for trigger") : QString());
  traceArea_->update();
}

SpeedButton* MainWindow::AddButton(QButtonGroup* group, QWidget* parent, const QString& caption,
                                   int tag, QRect geometry,
                                   void (MainWindow::*handler)(SpeedButton*)) {
  auto* button = new SpeedButton(parent, caption, tag, geometry);
  group->addButton(button);
  if (handler) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler] { ui::Guarded(errors_, [&] { (this->*handler)(button); }); });
  }
  return button;
}

// A control's name for assistive technology and its tooltip.
void MainWindow::Describe(QWidget* control, const QString& name, const QString& tip) {
  control->setAccessibleName(name);
  control->setToolTip(tip);
}

QLabel* MainWindow::AddLabel(QWidget* parent, const QString& text, QPoint position) {
  QLabel* label = ui::PlaceLabel(parent, text, position.x(), position.y());
  label->setAutoFillBackground(true);  // a heading interrupts the rule beneath it
  headings_.push_back(label);
  return label;
}

// "TIME/DIV" and "Recorder" stand side by side, one a line lower: the
// second starts where it always did, or farther right when a wider font
// would bring the two together.
void MainWindow::KeepHeadingsApart() {
  const int after = timeDivHeading_->geometry().right() + 1 + kHeadingAir;
  recorderHeading_->move(std::max(kRecorderHeadingLeft, after), recorderHeading_->y());
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::FontChange && recorderHeading_) {
    for (QLabel* heading : headings_) heading->adjustSize();
    KeepHeadingsApart();
  }
}

void MainWindow::AddRule(QWidget* parent, QPoint position) {
  auto* rule = new QFrame(parent);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  rule->setGeometry(position.x(), position.y(), 145, 2);
}

void MainWindow::BuildControls(const QLocale& locale) {
  auto* client = new display::ScopeFace(this);
  setCentralWidget(client);

  traceArea_ = new display::TracePanel(traceView_, client);
  controlPanel_ = new QFrame(client);
  controlPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  dividerPanel_ = new QFrame(client);
  dividerPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  client->Hold(traceArea_, controlPanel_, dividerPanel_);

  readout_ = new display::VoltageReadout(locale, controlPanel_);
  readout_->setGeometry(1, 1, 159, 41);
  Describe(readout_, tr("Voltage"),
           tr("The mean of 16 samples in volts, at the input divider's range"));
  Describe(traceArea_, tr("Trace"), tr("The scope trace, or the recorder's strip chart"));

  // Rules first, so that the headings placed over them are painted after.
  AddRule(controlPanel_, {8, 64});
  AddRule(controlPanel_, {8, 136});
  AddRule(controlPanel_, {8, 208});
  timeDivHeading_ = AddLabel(controlPanel_, "TIME/DIV", {8, 48});
  recorderHeading_ = AddLabel(controlPanel_, "Recorder", {kRecorderHeadingLeft, 56});
  KeepHeadingsApart();
  AddLabel(controlPanel_, "Scope", {61, 128});
  AddLabel(controlPanel_, "Syncro", {60, 200});
  AddLabel(controlPanel_, "Syncro", {32, 216});
  AddLabel(controlPanel_, "Level", {88, 216});
  AddLabel(controlPanel_, "Edge", {32, 256});

  // The recorder intervals and the time bases form one group; each button
  // carries its interval or baud rate.
  auto* timeBases = new QButtonGroup(this);
  QWidget* panel = controlPanel_;
  const std::array<SpeedButton**, 6> recorderButtons = {&recorder50s_, &recorder30s_, &recorder10s_,
                                                        &recorder5s_,  &recorder3s_,  &recorder1s_};
  const std::array<SpeedButton**, 6> timeBaseButtons = {&timeBase100ms_, &timeBase50ms_,
                                                        &timeBase30ms_,  &timeBase10ms_,
                                                        &timeBase5ms_,   &timeBase3ms_};
  for (std::size_t i = 0; i < recorderButtons.size(); ++i) {
    const recorder::RecorderInterval& interval = recorder::kRecorderIntervals[i];
    *recorderButtons[i] =
        AddButton(timeBases, panel, QString::fromLatin1(interval.caption), interval.milliseconds,
                  ButtonPlace(i, 72), &MainWindow::RecorderIntervalClicked);
  }
  for (std::size_t i = 0; i < timeBaseButtons.size(); ++i) {
    const acquisition::TimeBase& timeBase = acquisition::kTimeBases[i];
    *timeBaseButtons[i] =
        AddButton(timeBases, panel, QString::fromLatin1(timeBase.caption), timeBase.baudRate,
                  ButtonPlace(i, 144), &MainWindow::TimeBaseClicked);
  }
  timeBase10ms_->setChecked(true);

  auto* sync = new QButtonGroup(this);
  syncInternal_ = AddButton(sync, panel, "INT", 0, {24, 232, 23, 22}, nullptr);
  syncExternal_ = AddButton(sync, panel, "EXT", 0, {48, 232, 23, 22}, nullptr);
  syncInternal_->setChecked(true);

  auto* edges = new QButtonGroup(this);
  risingEdge_ = AddButton(edges, panel, QString(), 0, {24, 272, 23, 22}, nullptr);
  fallingEdge_ = AddButton(edges, panel, QString(), 0, {48, 272, 23, 22}, nullptr);
  // 18 x 18 edge pictures, drawn in the buttons' text colour.
  risingEdge_->SetGlyph(QImage(":/edge_rising.bmp"));
  fallingEdge_->SetGlyph(QImage(":/edge_falling.bmp"));
  Describe(risingEdge_, tr("Rising edge"),
           tr("With EXT, trigger where the signal rises through the Level"));
  Describe(fallingEdge_, tr("Falling edge"),
           tr("With EXT, trigger where the signal falls through the Level"));
  Describe(syncInternal_, tr("Free running"), tr("INT: free running, no trigger"));
  Describe(syncExternal_, tr("Triggered"),
           tr("EXT: each trace starts where the signal crosses the Level with the chosen edge"));
  risingEdge_->setChecked(true);

  triggerLevel_ = new QSlider(Qt::Vertical, panel);
  triggerLevel_->setGeometry(88, 229, 33, 73);
  triggerLevel_->setRange(0, 10);
  triggerLevel_->setSingleStep(1);
  triggerLevel_->setPageStep(2);
  triggerLevel_->setTickPosition(QSlider::TicksRight);
  triggerLevel_->setTickInterval(1);
  // 0 at the top, 10 at the bottom; the down arrow moves the thumb down.
  triggerLevel_->setInvertedAppearance(true);
  triggerLevel_->setInvertedControls(true);
  triggerLevel_->setValue(5);
  triggerLevel_->setFocusPolicy(Qt::StrongFocus);
  Describe(triggerLevel_, tr("Trigger level"),
           tr("Trigger level for EXT: top is the highest voltage, bottom the lowest"));

  AddLabel(dividerPanel_, "INPUT DIVIDER", {8, 8});
  auto* divider = new QButtonGroup(this);
  const std::array<SpeedButton**, 3> dividerButtons = {&divider1_, &divider10_, &divider100_};
  const std::array<QString, 3> dividerCaptions = {"1:1 [0,3 V/DIV]", "1:10 [3 V/DIV]",
                                                  "1:100 [30 V/DIV]"};
  for (std::size_t i = 0; i < dividerButtons.size(); ++i) {
    *dividerButtons[i] =
        AddButton(divider, dividerPanel_, dividerCaptions[i], display::kDividerFactors[i],
                  {8 + 96 * static_cast<int>(i), 24, 89, 22}, &MainWindow::DividerClicked);
  }
  divider1_->setChecked(true);

  AddLabel(dividerPanel_, "Power", {448, 7});
  auto* power = new QButtonGroup(this);
  powerOn_ = AddButton(power, dividerPanel_, "ON", 0, {440, 22, 23, 22}, nullptr);
  powerOff_ = AddButton(power, dividerPanel_, "OFF", 0, {464, 24, 23, 20}, nullptr);
  powerOn_->setChecked(true);
  // OFF freezes the trace at once: the frame on its way is not drawn. ON
  // takes up the scope's frames again.
  connect(powerOff_, &QAbstractButton::clicked, this, [this] {
    AbandonFrame();
    DisarmSingle();
    traceArea_->SetHeld(scopeMode_);
  });
  connect(powerOn_, &QAbstractButton::clicked, this, [this] {
    traceArea_->SetHeld(false);
    if (scopeMode_) ScopeTick();
  });

  // The face's own size at first; larger as the user makes it.
  const QSize least(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  setMinimumSize(least);
  resize(least);
}

void MainWindow::RestorePlacement() {
  ui::RestoreSizeAndPlace(*this, QString::fromLatin1(kPlacementGroup));
}

void MainWindow::SavePlacement() const {
  ui::SaveSizeAndPlace(*this, QString::fromLatin1(kPlacementGroup));
}

void MainWindow::CompleteStartup(ui::OptionsDialog* options, ui::AboutBox* about) {
  options_ = options;
  about_ = about;
  readout_->BindColours(options->backgroundSwatch, options->digitsSwatch);
}

// The grid picture is a decoration: when it cannot be read the error is
// shown and the trace is drawn on black.
void MainWindow::LoadGridPicture() {
  traceView_.LoadGrid(display::GridFileCandidates());
}

// The first connection check runs as soon as the window is shown, then once
// a second.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!firstShown_) {
    firstShown_ = true;
    // The Measurements and Spectrum windows come back as they were left,
    // placed against the main window where it now stands.
    measurementsWindow_->RestorePlacement();
    spectrumWindow_->RestorePlacement();
    if (!connectingBegun_) {
      connectingBegun_ = true;
      SupervisorTick();
    }
  }
}

// The first frame is asked for with the first check, so that its transfer
// starts as soon as the instrument is open, while the window is still being
// shown.
void MainWindow::BeginConnecting() {
  if (connectingBegun_) return;
  connectingBegun_ = true;
  if (!StartupComplete()) return;
  if (!scopeMode_) {
    SupervisorTick();
    return;
  }
  link_.CheckConnectionAndRequestFrame(DeviceDescription(), FrameUse::kScope, ZeroAdjust());
  firstFrameAhead_ = true;
}

void MainWindow::SupervisorTick() {
  if (!StartupComplete()) return;
  link_.CheckConnection(DeviceDescription());
}

std::string MainWindow::DeviceDescription() const {
  if (playing_) return ftd2xx::kInstrumentDescription;
  return options_ ? options_->deviceIdEdit->text().toStdString() : std::string();
}

void MainWindow::ScopeTick() {
  RequestFrame(FrameUse::kScope);
}

void MainWindow::RecorderTick() {
  NumberRecorderTick(RequestFrame(FrameUse::kRecorder), recorder_);
}

std::int32_t MainWindow::ZeroAdjust() const {
  return options_ ? options_->ZeroAdjust() : 0;
}

FrameRequest MainWindow::RequestFrame(FrameUse use) {
  if (powerOff_->isChecked()) return FrameRequest::kNotConnected;
  return link_.RequestFrame(use, ZeroAdjust());
}

void MainWindow::AbandonFrame() {
  link_.AbandonFrame();
  recorder_.GiveBackReservedRow();
}

// A frame is drawn only in the mode it was taken for.
void MainWindow::FrameArrived(FrameUse use, const acquisition::Frame& frame) {
  ui::Guarded(errors_, [&] {
    if (use == FrameUse::kScope && scopeMode_) {
      // The next transfer runs while this frame is drawn, so the chip never
      // waits on the window.
      if (transfersOverlapDrawing_) ScopeTick();
      ScopeFrameArrived(frame);
    } else if (use == FrameUse::kRecorder && recorderTimer_->isActive()) {
      RecorderFrameArrived(frame);
    }
  });
}

// After a frame that was dropped, or drawn without overlap, the next. A
// recorder frame that was dropped gives its row number back.
void MainWindow::FrameAnswered(FrameUse use) {
  firstFrameAhead_ = false;
  if (use == FrameUse::kRecorder) RecorderFrameAnswered(recorder_);
  if (!scopeMode_) return;
  if (transfersOverlapDrawing_) {
    ScopeTick();
  } else {
    nextScopeFrame_->start();
  }
}

void MainWindow::ScopeFrameArrived(const acquisition::Frame& frame) {
  std::optional<acquisition::TriggeredStart> triggered;
  if (syncExternal_->isChecked()) {
    triggered = acquisition::FindTriggeredStart(
        frame.samples, acquisition::TriggerLevel(triggerLevel_->value()),
        risingEdge_->isChecked() ? acquisition::Edge::kRising : acquisition::Edge::kFalling,
        acquisition::PointsBeforeTrigger(triggerPosition_));
    // A single shot on "EXT" waits for a frame that holds the trigger; in
    // Normal mode the last triggered trace stays, marked as waiting.
    if (!triggered && (singleArmed_ || normalTriggerAction_->isChecked())) {
      if (!singleArmed_) {
        readout_->ShowVoltage(
            acquisition::ScopeReadoutMean(frame.samples),
            measure::AnyAtEndCode(std::span<const std::uint8_t>(
                                      frame.samples.data() + acquisition::kFreeRunStart,
                                      acquisition::kTracePoints),
                                  ZeroAdjust()));
        ShowWaitingForTrigger(true);
      }
      return;
    }
  }
  const std::size_t start = triggered ? triggered->start : acquisition::kFreeRunStart;
  const std::span<const std::uint8_t> screen(frame.samples.data() + start,
                                             acquisition::kTracePoints);
  if (!singleArmed_) ShowWaitingForTrigger(false);
  readout_->ShowVoltage(acquisition::ScopeReadoutMean(frame.samples),
                        measure::AnyAtEndCode(screen, ZeroAdjust()));
  acquisition::TracePoints& trace = traceView_.Trace();
  for (std::size_t i = 0; i < acquisition::kTracePoints; ++i) {
    trace.Points[i] = {static_cast<std::int32_t>(12 + i), 20 + frame.samples[start + i]};
  }
  RenderTrace();
  shownBaudRate_ = frame.baudRate;
  shownFactor_ = readout_->VoltageMultiplier();
  shownFrame_.samples = frame.samples;
  shownFrame_.decodedCount = frame.decodedCount;
  shownFrame_.baudRate = frame.baudRate;
  shownStart_ = start;
  traceArea_->SetFrame(shownFrame_.samples, shownFrame_.decodedCount, start);
  UpdateExportAction();
  measurementsWindow_->ShowFrame(frame.samples, frame.decodedCount, start,
                                 measure::SecondsPerSample(frame.baudRate), shownFactor_,
                                 ZeroAdjust());
  traceArea_->SetScale(measure::SecondsPerSample(frame.baudRate), shownFactor_);
  ShowCursorReadings();
  spectrumWindow_->ShowFrame(frame.samples, frame.decodedCount,
                             measure::SecondsPerSample(frame.baudRate), shownFactor_);
  if (singleArmed_) {
    DisarmSingle();
    powerOff_->setChecked(true);
    AbandonFrame();
  }
  traceArea_->SetHeld(powerOff_->isChecked());
}

void MainWindow::RecorderFrameArrived(const acquisition::Frame& frame) {
  const recorder::RecorderReading reading = recorder::ReadRecorderSamples(frame.samples);
  readout_->ShowVoltage(reading.exactMean,
                        measure::AnyAtEndCode(recorder::AveragedSamples(frame.samples),
                                              ZeroAdjust()));
  // A failed row ends the tick here: the point is not stored, nothing redrawn.
  recorder_.WriteNextRow(reading.value);
  recorder::AppendStripChartPoint(traceView_.Trace(), reading.mean);
  RenderTrace();
  measurementsWindow_->AddRow(
      measure::SampleVolts(static_cast<std::uint8_t>(reading.mean), readout_->VoltageMultiplier()));
}

void MainWindow::UpdateExportAction() {
  const bool exportable = shownBaudRate_ != 0 && !recorderTimer_->isActive();
  if (exportTraceAction_->isEnabled() != exportable) exportTraceAction_->setEnabled(exportable);
  if (exportFrameAction_->isEnabled() != exportable) exportFrameAction_->setEnabled(exportable);
}

void MainWindow::RenderTrace() {
  traceView_.RenderTrace(recorder_.Recording());
  traceArea_->update();
}

void MainWindow::ShowConnection(const acquisition::ConnectionResult& result, bool newReason) {
  const bool connected = result.event == device::ConnectionEvent::kConnected;
  // The power buttons first: entering scope mode asks for a frame at once.
  powerOn_->setEnabled(connected);
  (connected ? powerOn_ : powerOff_)->setChecked(true);
  if (connected) {
    readout_->SetVoltageMultiplier(1);
    ShowCapturesTimeBase();
    // The frame asked for with the first check is read at the connection's
    // time base, in scope mode: it stands.
    const bool keepFirstFrame = std::exchange(firstFrameAhead_, false) && link_.FrameInFlight();
    ui::Guarded(errors_, [this, keepFirstFrame] { EnterScopeMode(keepFirstFrame); });
  } else {
    ShowWhyNotConnected(QString::fromStdString(result.reason), newReason);
  }
}

// The reason stands in the trace area until a trace is drawn again, and goes
// to stderr once each time it changes, not at every check.
void MainWindow::ShowWhyNotConnected(const QString& reason, bool newReason) {
  // Someone who started the window from the desktop may have no terminal at
  // hand for the command the reason suggests.
  traceView_.ShowNotice(reason == QLatin1String(device::kNoDeviceReason)
                            ? reason + QStringLiteral(";\nor, in the desktop menu,\n"
                                                      "\"Start with the simulated instrument\"")
                            : reason);
  traceArea_->update();
  if (newReason) std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(reason));
}

void MainWindow::EnterScopeMode(bool keepFrameInFlight) {
  if (!keepFrameInFlight) AbandonFrame();
  recorder_.CloseDataFile();
  traceView_.Trace().PointCount = static_cast<std::int32_t>(acquisition::kTracePoints);
  scopeMode_ = true;
  recorderTimer_->stop();
  singleAction_->setEnabled(true);
  UpdateExportAction();
  ScopeTick();
}

// While a capture file plays, its frames keep the rate they were taken at:
// another time base closes it and takes up the live instrument at that one.
// (With no live instrument to take up, the capture's button stays down.)
void MainWindow::TimeBaseClicked(SpeedButton* sender) {
  if (playing_ && playing_->baudRate && *playing_->baudRate != sender->Tag) {
    if (live_) {
      CloseCapture();
    } else {
      ShowCapturesTimeBase();
    }
  }
  link_.SetTimeBase(sender->Tag);
  EnterScopeMode();
}

// A capture plays at the rate it was taken at: its button shows it.
void MainWindow::ShowCapturesTimeBase() {
  if (!playing_ || !playing_->baudRate) return;
  for (SpeedButton* button :
       {timeBase100ms_, timeBase50ms_, timeBase30ms_, timeBase10ms_, timeBase5ms_, timeBase3ms_}) {
    if (button->Tag == *playing_->baudRate) button->setChecked(true);
  }
}

void MainWindow::UseInstruments(LiveInstrument live, std::optional<PlayedCapture> playing) {
  live_ = std::move(live);
  playing_ = std::move(playing);
  ShowInstrumentSource();
}

void MainWindow::OpenCaptureChosen() {
  const auto chosen = dialogs_.GetOpenFileName(this, openCaptureDialog_);
  if (!chosen) return;
  QDir::setCurrent(QFileInfo(*chosen).absolutePath());
  OpenCapture(QFileInfo(*chosen).absoluteFilePath());
}

void MainWindow::OpenCapture(const QString& path) {
  switchesAsked_.push_back(PlayedCapture{path, std::nullopt});
  AbandonFrame();
  // Read on the acquisition thread: a capture may be large.
  link_.SwitchDriver(
      [file = QFile::encodeName(path).toStdString()] {
        acquisition::DriverChoice choice;
        choice.backend = ftd2xx::ReplayDriver::Open(file, choice.error);
        return choice;
      },
      ftd2xx::kInstrumentDescription);
}

// The live instrument comes back at 10 ms/div, as a connection configures it.
void MainWindow::CloseCaptureChosen() {
  if (!playing_ || !live_) return;
  timeBase10ms_->setChecked(true);
  CloseCapture();
}

void MainWindow::CloseCapture() {
  if (!live_) return;
  switchesAsked_.push_back(std::nullopt);
  AbandonFrame();
  link_.SwitchDriver(
      [live = live_] {
        acquisition::DriverChoice choice;
        choice.backend = live();
        return choice;
      },
      options_ ? options_->deviceIdEdit->text().toStdString() : std::string());
}

// A switch that failed leaves the instrument as it was: its frames follow
// one another again. One that succeeded is followed by its connection.
void MainWindow::DriverSwitched(const acquisition::DriverSwitched& result) {
  std::optional<PlayedCapture> asked;
  if (!switchesAsked_.empty()) {
    asked = std::move(switchesAsked_.front());
    switchesAsked_.pop_front();
  }
  if (!result.error.empty()) {
    errors_.Report(QStringLiteral("Error"), QString::fromStdString(result.error));
    if (scopeMode_ && !link_.Switching()) nextScopeFrame_->start();
    return;
  }
  playing_ = std::move(asked);
  if (playing_ && result.fixedBaudRate) {
    playing_->baudRate = static_cast<std::int32_t>(*result.fixedBaudRate);
  }
  ShowInstrumentSource();
}

void MainWindow::ShowInstrumentSource() {
  setWindowTitle(
      playing_ ? QStringLiteral("Tarvix - playing %1").arg(QFileInfo(playing_->path).fileName())
               : QStringLiteral("Tarvix"));
  closeCaptureAction_->setEnabled(playing_.has_value() && live_ != nullptr);
}

void MainWindow::DividerClicked(SpeedButton* sender) {
  readout_->SetVoltageMultiplier(sender->Tag);
  if (shownBaudRate_ != 0) {
    traceArea_->SetScale(measure::SecondsPerSample(shownBaudRate_), sender->Tag);
  }
}

// The cursors read over the scope trace shown, in the Measurements window.
void MainWindow::ShowCursorReadings() {
  const bool reading = traceArea_->Cursors().Shown() && shownBaudRate_ != 0;
  measurementsWindow_->ShowCursors(reading ? std::optional(traceArea_->ReadCursors())
                                           : std::nullopt);
}

void MainWindow::RecorderIntervalClicked(SpeedButton* sender) {
  // A timer restarts when its interval changes, not when it is set again.
  if (recorderTimer_->interval() != sender->Tag) recorderTimer_->setInterval(sender->Tag);
  StartRecording();
}

void MainWindow::StartRecording() {
  AbandonFrame();
  DisarmSingle();
  recorder_.CloseDataFile();
  traceView_.Trace().PointCount = 0;
  if (!recorderTimer_->isActive()) recorderTimer_->start();
  scopeMode_ = false;
  nextScopeFrame_->stop();
  singleAction_->setEnabled(false);
  shownBaudRate_ = 0;  // the strip chart replaces the trace
  traceArea_->SetHeld(false);
  traceArea_->SetFrame({}, 0, 0);
  UpdateExportAction();
  measurementsWindow_->StartRows();
  recorder_.CreateDataFile(dataFileDialog_.fileName, recorderTimer_->interval(),
                           readout_->VoltageMultiplier(), QDateTime::currentDateTime());
}

bool MainWindow::RunSaveDialog(ui::SaveFileRequest& dialog) {
  const auto chosen = dialogs_.GetSaveFileName(this, dialog);
  if (!chosen) return false;
  const QFileInfo file(*chosen);
  dialog.fileName = file.absoluteFilePath();
  QDir::setCurrent(file.absolutePath());
  return true;
}

// A BMP is the picture at its own size, whatever the window's; a PNG is what
// the trace area shows, with what it was taken at in a corner.
void MainWindow::SaveImageChosen() {
  ui::Guarded(errors_, [this] {
    if (!RunSaveDialog(saveImageDialog_)) return;
    const QString& path = saveImageDialog_.fileName;
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
      traceView_.SaveBackBuffer(path);
      return;
    }
    display::SavePicture(traceArea_->Picture(PictureCaption()), path);
  });
}

// The time base (or the recorder's interval) and the divider's scale.
QString MainWindow::PictureCaption() const {
  QString timeBase;
  for (QAbstractButton* button : timeBase10ms_->group()->buttons()) {
    if (button->isChecked()) timeBase = button->text();
  }
  return display::PictureCaption(timeBase, readout_->VoltageMultiplier(),
                                 QDateTime::currentDateTime(), locale_);
}

// The trace on screen, as the measurements read it, for other programs. A
// WAV file can only hold the whole frame: a ".wav" name writes that.
void MainWindow::ExportTraceChosen() {
  ui::Guarded(errors_, [this] {
    if (shownBaudRate_ == 0 || !RunSaveDialog(exportDialog_)) return;
    if (exportDialog_.fileName.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
      WriteShownFrame(exportDialog_.fileName);
      return;
    }
    std::array<std::uint8_t, acquisition::kTracePoints> screen{};
    for (std::size_t i = 0; i < screen.size(); ++i) {
      screen[i] = static_cast<std::uint8_t>(traceView_.Trace().Points[i].y - 20);
    }
    const std::string text =
        measure::TraceCsv(screen, measure::SecondsPerSample(shownBaudRate_), shownFactor_);
    display::WriteWholeFile(exportDialog_.fileName, QByteArray::fromStdString(text));
  });
}

void MainWindow::ExportFrameChosen() {
  ui::Guarded(errors_, [this] {
    if (shownBaudRate_ == 0 || !RunSaveDialog(exportFrameDialog_)) return;
    WriteShownFrame(exportFrameDialog_.fileName);
  });
}

void MainWindow::WriteShownFrame(const QString& path) {
  const double secondsPerSample = measure::SecondsPerSample(shownBaudRate_);
  if (path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) {
    std::string error;
    const std::vector<std::uint8_t> wav = measure::FrameWav(
        shownFrame_.samples, shownFrame_.decodedCount, secondsPerSample, shownFactor_, error);
    if (wav.empty()) {
      throw ui::AppError(
          QStringLiteral("Cannot write file \"%1\". %2")
              .arg(QFileInfo(path).absoluteFilePath(), QString::fromStdString(error)));
    }
    display::WriteWholeFile(path, QByteArray(reinterpret_cast<const char*>(wav.data()),
                                             static_cast<qsizetype>(wav.size())));
    return;
  }
  const std::string text = measure::FrameCsv(shownFrame_.samples, shownFrame_.decodedCount,
                                             shownStart_, secondsPerSample, shownFactor_);
  display::WriteWholeFile(path, QByteArray::fromStdString(text));
}

// Acquiring resumes, as with ON, for the one frame. With "EXT" the trace
// area says that the shot waits for its trigger until the frame comes.
void MainWindow::SingleChosen() {
  if (!scopeMode_) return;
  singleArmed_ = true;
  cancelSingleAction_->setEnabled(true);
  if (syncExternal_->isChecked()) ShowWaitingForTrigger(true);
  if (powerOn_->isEnabled()) powerOn_->setChecked(true);
  ScopeTick();
}

void MainWindow::CancelSingle() {
  if (!singleArmed_) return;
  DisarmSingle();
  powerOff_->setChecked(true);
  AbandonFrame();
}

void MainWindow::DisarmSingle() {
  singleArmed_ = false;
  cancelSingleAction_->setEnabled(false);
  ShowWaitingForTrigger(false);
}

void MainWindow::ChooseDataFileChosen() {
  ui::Guarded(errors_, [this] { RunSaveDialog(dataFileDialog_); });
}

void MainWindow::OpenRecordingChosen() {
  app::OpenRecordingChosen(this, this, dialogs_, errors_, locale_);
}

void MainWindow::SetupChosen() {
  if (options_) dialogs_.RunModal(*options_);
}

void MainWindow::AboutChosen() {
  if (about_) dialogs_.RunModal(*about_);
}

void MainWindow::ExitChosen() {
  close();
}

// However the window closes, the transfer in flight is abandoned and rows
// still on their way reach the data file.
void MainWindow::closeEvent(QCloseEvent* event) {
  link_.Stop();
  SavePlacement();
  measurementsWindow_->SavePlacement();
  measurementsWindow_->close();
  spectrumWindow_->SavePlacement();
  spectrumWindow_->close();
  ui::Guarded(errors_, [this] { recorder_.CloseDataFile(); });
  QMainWindow::closeEvent(event);
}

}  // namespace app
