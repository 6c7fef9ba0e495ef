#include "app/MainWindow.h"

#include <QAction>
#include <QBitmap>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QMenuBar>
#include <array>
#include <cstdio>

#include "acquisition/ScopeMode.h"
#include "app/RecorderTick.h"
#include "measure/Measurements.h"
#include "recorder/RecorderIntervals.h"
#include "recorder/StripChart.h"
#include "ui/AboutBox.h"
#include "ui/FormLook.h"
#include "ui/OptionsDialog.h"

namespace app {

namespace {

constexpr int kClientWidth = 505;
constexpr int kClientHeight = 363;
constexpr int kScopeIntervalMs = 10;
constexpr int kSupervisorIntervalMs = 1000;
constexpr int kRecorderStartIntervalMs = 1000;

// A 41 x 22 button of a group of six laid out in two rows of three, the
// first row at `top`.
QRect ButtonPlace(std::size_t index, int top) {
  const int column = static_cast<int>(index % 3);
  const int row = static_cast<int>(index / 3);
  return {8 + 48 * column, top + 32 * row, 41, 22};
}

// An 18 x 18 edge picture whose bottom-left pixel's colour is transparent.
QIcon EdgeIcon(const QString& resource) {
  const QImage image(resource);
  QPixmap pixmap = QPixmap::fromImage(image);
  if (!image.isNull()) {
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
  }
  return QIcon(pixmap);
}

}  // namespace

MainWindow::MainWindow(ui::Dialogs& dialogs, ui::ErrorReporter& errors, const QLocale& locale)
    : dialogs_(dialogs),
      errors_(errors),
      recorder_(locale),
      link_({[this](FrameUse use, const acquisition::Frame& frame) { FrameArrived(use, frame); },
             [this](const acquisition::ConnectionResult& result, bool newReason) {
               ShowConnection(result, newReason);
             },
             [this](const acquisition::DeviceError& failure) {
               errors_.Report(QStringLiteral("Error"), QString::fromStdString(failure.message));
             },
             [this](FrameUse use) { WaitingTickDue(use); }}) {
  setWindowTitle("Tarvix");
  setFont(ui::FormFont());
  ui::RegisterAssets();
  BuildMenu();
  BuildControls(locale);

  scopeTimer = new QTimer(this);
  scopeTimer->setInterval(kScopeIntervalMs);
  connect(scopeTimer, &QTimer::timeout, this, &MainWindow::ScopeTick);
  supervisorTimer = new QTimer(this);
  supervisorTimer->setInterval(kSupervisorIntervalMs);
  connect(supervisorTimer, &QTimer::timeout, this, &MainWindow::SupervisorTick);
  recorderTimer = new QTimer(this);
  recorderTimer->setInterval(kRecorderStartIntervalMs);
  connect(recorderTimer, &QTimer::timeout, this, &MainWindow::RecorderTick);
  scopeTimer->start();
  supervisorTimer->start();

  measurementsWindow = new MeasurementsWindow(locale, this);
  connect(measurementsWindow, &MeasurementsWindow::visibilityChanged, measurementsAction,
          &QAction::setChecked);
  measurementsWindow->RestorePlacement();
  UpdateExportAction();

  ui::Guarded(errors_, [this] { LoadGridPicture(); });
}

MainWindow::~MainWindow() {
  link_.Stop();
}

void MainWindow::BuildMenu() {
  QMenu* file = menuBar()->addMenu("File");
  chooseDataFileAction = file->addAction("Choice data file...");
  chooseDataFileAction->setShortcut(Qt::Key_F4);
  saveImageAction = file->addAction("Save Image...");
  saveImageAction->setShortcut(Qt::Key_F2);
  exportTraceAction = file->addAction("Export trace...");
  exportTraceAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  file->addSeparator();
  exitAction = file->addAction("Exit");
  QMenu* view = menuBar()->addMenu("View");
  measurementsAction = view->addAction("Measurements");
  measurementsAction->setShortcut(Qt::Key_F5);
  measurementsAction->setCheckable(true);
  QMenu* scope = menuBar()->addMenu("Scope");
  singleAction = scope->addAction("Single");
  singleAction->setShortcut(Qt::Key_F6);
  QMenu* options = menuBar()->addMenu("Options");
  setupAction = options->addAction("Setup");
  setupAction->setShortcut(Qt::Key_F12);
  QMenu* help = menuBar()->addMenu("Help");
  aboutAction = help->addAction("About...");
  connect(chooseDataFileAction, &QAction::triggered, this, [this] { ChooseDataFileChosen(); });
  connect(saveImageAction, &QAction::triggered, this, [this] { SaveImageChosen(); });
  connect(exportTraceAction, &QAction::triggered, this, [this] { ExportTraceChosen(); });
  connect(measurementsAction, &QAction::triggered, this,
          [this](bool open) { measurementsWindow->setVisible(open); });
  connect(singleAction, &QAction::triggered, this, [this] { SingleChosen(); });
  connect(exitAction, &QAction::triggered, this, [this] { ExitChosen(); });
  connect(setupAction, &QAction::triggered, this, [this] { SetupChosen(); });
  connect(aboutAction, &QAction::triggered, this, [this] { AboutChosen(); });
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

QLabel* MainWindow::AddLabel(QWidget* parent, const QString& text, QPoint position) {
  QLabel* label = ui::PlaceLabel(parent, text, position.x(), position.y());
  label->setAutoFillBackground(true);  // a heading interrupts the rule beneath it
  return label;
}

void MainWindow::AddRule(QWidget* parent, QPoint position) {
  auto* rule = new QFrame(parent);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  rule->setGeometry(position.x(), position.y(), 145, 2);
}

void MainWindow::BuildControls(const QLocale& locale) {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  traceArea = new display::TracePanel(traceView_, client);
  traceArea->setGeometry(0, 0, 344, 303);
  controlPanel = new QFrame(client);
  controlPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  controlPanel->setGeometry(344, 0, 161, 303);
  dividerPanel = new QFrame(client);
  dividerPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  dividerPanel->setGeometry(0, 303, 505, 60);

  readout = new display::VoltageReadout(locale, controlPanel);
  readout->setGeometry(1, 1, 159, 41);

  // Rules first, so that the headings placed over them are painted after.
  AddRule(controlPanel, {8, 64});
  AddRule(controlPanel, {8, 136});
  AddRule(controlPanel, {8, 208});
  AddLabel(controlPanel, "TIME/DIV", {8, 48});
  AddLabel(controlPanel, "Recorder", {56, 56});
  AddLabel(controlPanel, "Scope", {61, 128});
  AddLabel(controlPanel, "Syncro", {60, 200});
  AddLabel(controlPanel, "Syncro", {32, 216});
  AddLabel(controlPanel, "Level", {88, 216});
  AddLabel(controlPanel, "Edge", {32, 256});

  // The recorder intervals and the time bases form one group; each button
  // carries its interval or baud rate.
  auto* timeBases = new QButtonGroup(this);
  QWidget* panel = controlPanel;
  const std::array<SpeedButton**, 6> recorderButtons = {&recorder50s, &recorder30s, &recorder10s,
                                                        &recorder5s,  &recorder3s,  &recorder1s};
  const std::array<SpeedButton**, 6> timeBaseButtons = {
      &timeBase100ms, &timeBase50ms, &timeBase30ms, &timeBase10ms, &timeBase5ms, &timeBase3ms};
  for (std::size_t i = 0; i < recorderButtons.size(); ++i) {
    const recorder::RecorderInterval& interval = recorder::kRecorderIntervals[i];
    *recorderButtons[i] =
        AddButton(timeBases, panel, QString::fromLatin1(interval.caption), interval.milliseconds,
                  ButtonPlace(i, 72), &MainWindow::RecorderIntervalClicked);
  }
  for (std::size_t i = 0; i < timeBaseButtons.size(); ++i) {
    const acquisition::TimeBase& timeBase = acquisition::kTimeBases[i];
    *timeBaseButtons[i] = AddButton(timeBases, panel, QString::fromLatin1(timeBase.caption),
                                    timeBase.baudRate, ButtonPlace(i, 144), &MainWindow::TimeBaseClicked);
  }
  timeBase10ms->setChecked(true);

  auto* sync = new QButtonGroup(this);
  syncInternal = AddButton(sync, panel, "INT", 0, {24, 232, 23, 22}, nullptr);
  syncExternal = AddButton(sync, panel, "EXT", 0, {48, 232, 23, 22}, nullptr);
  syncInternal->setChecked(true);

  auto* edges = new QButtonGroup(this);
  risingEdge = AddButton(edges, panel, QString(), 0, {24, 272, 23, 22}, nullptr);
  fallingEdge = AddButton(edges, panel, QString(), 0, {48, 272, 23, 22}, nullptr);
  risingEdge->setIcon(EdgeIcon(":/edge_rising.bmp"));
  fallingEdge->setIcon(EdgeIcon(":/edge_falling.bmp"));
  risingEdge->setIconSize({18, 18});
  fallingEdge->setIconSize({18, 18});
  risingEdge->setChecked(true);

  triggerLevel = new QSlider(Qt::Vertical, panel);
  triggerLevel->setGeometry(88, 229, 33, 73);
  triggerLevel->setRange(0, 10);
  triggerLevel->setSingleStep(1);
  triggerLevel->setPageStep(2);
  triggerLevel->setTickPosition(QSlider::TicksRight);
  triggerLevel->setTickInterval(1);
  // 0 at the top, 10 at the bottom; the down arrow moves the thumb down.
  triggerLevel->setInvertedAppearance(true);
  triggerLevel->setInvertedControls(true);
  triggerLevel->setValue(5);
  triggerLevel->setFocusPolicy(Qt::StrongFocus);

  AddLabel(dividerPanel, "INPUT DIVIDER", {8, 8});
  auto* divider = new QButtonGroup(this);
  const std::array<SpeedButton**, 3> dividerButtons = {&divider1, &divider10, &divider100};
  const std::array<QString, 3> dividerCaptions = {"1:1 [0,3 V/DIV]", "1:10 [3 V/DIV]",
                                                  "1:100 [30 V/DIV]"};
  for (std::size_t i = 0; i < dividerButtons.size(); ++i) {
    *dividerButtons[i] =
        AddButton(divider, dividerPanel, dividerCaptions[i], display::kDividerFactors[i],
                  {8 + 96 * static_cast<int>(i), 24, 89, 22}, &MainWindow::DividerClicked);
  }
  divider1->setChecked(true);

  AddLabel(dividerPanel, "Power", {448, 7});
  auto* power = new QButtonGroup(this);
  powerOn = AddButton(power, dividerPanel, "ON", 0, {440, 22, 23, 22}, nullptr);
  powerOff = AddButton(power, dividerPanel, "OFF", 0, {464, 24, 23, 20}, nullptr);
  powerOn->setChecked(true);
  // OFF freezes the trace at once: the frame on its way is not drawn.
  connect(powerOff, &QAbstractButton::clicked, this, [this] { AbandonFrame(); });

  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

void MainWindow::CompleteStartup(ui::OptionsDialog* options, ui::AboutBox* about) {
  options_ = options;
  about_ = about;
  readout->BindColours(options->backgroundSwatch, options->digitsSwatch);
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
    SupervisorTick();
  }
}

void MainWindow::SupervisorTick() {
  if (!StartupComplete()) return;
  link_.CheckConnection(options_->deviceIdEdit->text().toStdString());
}

void MainWindow::ScopeTick() {
  RequestFrame(FrameUse::kScope);
}

void MainWindow::RecorderTick() {
  NumberRecorderTick(RequestFrame(FrameUse::kRecorder), recorder_);
}

FrameRequest MainWindow::RequestFrame(FrameUse use) {
  if (powerOff->isChecked()) return FrameRequest::kNotConnected;
  return link_.RequestFrame(use, options_ ? options_->ZeroAdjust() : 0);
}

void MainWindow::AbandonFrame() {
  link_.AbandonFrame();
  recorder_.GiveBackReservedRow();
}

// A frame is drawn only in the mode it was taken for.
void MainWindow::FrameArrived(FrameUse use, const acquisition::Frame& frame) {
  ui::Guarded(errors_, [&] {
    if (use == FrameUse::kScope && scopeTimer->isActive()) {
      ScopeFrameArrived(frame);
    } else if (use == FrameUse::kRecorder && recorderTimer->isActive()) {
      RecorderFrameArrived(frame);
    }
  });
}

void MainWindow::WaitingTickDue(FrameUse use) {
  if (use == FrameUse::kScope && scopeTimer->isActive()) ScopeTick();
}

void MainWindow::ScopeFrameArrived(const acquisition::Frame& frame) {
  std::optional<std::size_t> crossing;
  if (syncExternal->isChecked()) {
    crossing = acquisition::FindTriggerCrossing(
        frame.samples, acquisition::TriggerLevel(triggerLevel->value()),
        risingEdge->isChecked() ? acquisition::Edge::kRising : acquisition::Edge::kFalling);
    // A single shot on "EXT" waits for a frame that holds the trigger.
    if (singleArmed_ && !crossing) return;
  }
  readout->ShowVoltage(acquisition::ScopeReadoutMean(frame.samples));
  const std::size_t start = crossing.value_or(acquisition::kFreeRunStart);
  display::TracePoints& trace = traceView_.Trace();
  for (std::size_t i = 0; i < acquisition::kTracePoints; ++i) {
    trace.Points[i] = {static_cast<std::int32_t>(12 + i), 20 + frame.samples[start + i]};
  }
  RenderTrace();
  shownBaudRate_ = frame.baudRate;
  shownFactor_ = readout->VoltageMultiplier();
  UpdateExportAction();
  measurementsWindow->ShowFrame(measure::Measure(frame.samples, frame.decodedCount, start,
                                                 measure::SecondsPerSample(frame.baudRate),
                                                 shownFactor_));
  if (singleArmed_) {
    singleArmed_ = false;
    powerOff->setChecked(true);
    AbandonFrame();
  }
}

void MainWindow::RecorderFrameArrived(const acquisition::Frame& frame) {
  const recorder::RecorderReading reading = recorder::ReadRecorderSamples(frame.samples);
  readout->ShowVoltage(reading.exactMean);
  // A failed row ends the tick here: the point is not stored, nothing redrawn.
  recorder_.WriteNextRow(reading.value);
  recorder::AppendStripChartPoint(traceView_.Trace(), reading.mean);
  RenderTrace();
  measurementsWindow->AddRow(
      measure::SampleVolts(static_cast<std::uint8_t>(reading.mean), readout->VoltageMultiplier()));
}

void MainWindow::UpdateExportAction() {
  exportTraceAction->setEnabled(shownBaudRate_ != 0 && !recorderTimer->isActive());
}

void MainWindow::RenderTrace() {
  traceView_.RenderTrace(recorder_.Recording());
  traceArea->update();
}

void MainWindow::ShowConnection(const acquisition::ConnectionResult& result, bool newReason) {
  const bool connected = result.event == device::ConnectionEvent::kConnected;
  if (connected) {
    readout->SetVoltageMultiplier(1);
    ui::Guarded(errors_, [this] { EnterScopeMode(); });
  } else {
    ShowWhyNotConnected(QString::fromStdString(result.reason), newReason);
  }
  powerOn->setEnabled(connected);
  (connected ? powerOn : powerOff)->setChecked(true);
}

// The reason stands in the trace area until a trace is drawn again, and goes
// to stderr once each time it changes, not at every check.
void MainWindow::ShowWhyNotConnected(const QString& reason, bool newReason) {
  traceView_.ShowNotice(reason);
  traceArea->update();
  if (newReason) std::fprintf(stderr, "tarvix: %s\n", qUtf8Printable(reason));
}

void MainWindow::EnterScopeMode() {
  AbandonFrame();
  recorder_.CloseDataFile();
  traceView_.Trace().PointCount = static_cast<std::int32_t>(acquisition::kTracePoints);
  if (!scopeTimer->isActive()) scopeTimer->start();
  recorderTimer->stop();
  singleAction->setEnabled(true);
  UpdateExportAction();
}

void MainWindow::TimeBaseClicked(SpeedButton* sender) {
  link_.SetTimeBase(sender->Tag);
  EnterScopeMode();
}

void MainWindow::DividerClicked(SpeedButton* sender) {
  readout->SetVoltageMultiplier(sender->Tag);
}

void MainWindow::RecorderIntervalClicked(SpeedButton* sender) {
  // A timer restarts when its interval changes, not when it is set again.
  if (recorderTimer->interval() != sender->Tag) recorderTimer->setInterval(sender->Tag);
  StartRecording();
}

void MainWindow::StartRecording() {
  AbandonFrame();
  singleArmed_ = false;
  recorder_.CloseDataFile();
  traceView_.Trace().PointCount = 0;
  if (!recorderTimer->isActive()) recorderTimer->start();
  scopeTimer->stop();
  singleAction->setEnabled(false);
  shownBaudRate_ = 0;  // the strip chart replaces the trace
  UpdateExportAction();
  measurementsWindow->StartRows();
  recorder_.CreateDataFile(dataFileDialog.fileName, recorderTimer->interval(),
                           readout->VoltageMultiplier(), QDateTime::currentDateTime());
}

bool MainWindow::RunSaveDialog(ui::SaveFileRequest& dialog) {
  const auto chosen = dialogs_.GetSaveFileName(this, dialog);
  if (!chosen) return false;
  const QFileInfo file(*chosen);
  dialog.fileName = file.absoluteFilePath();
  QDir::setCurrent(file.absolutePath());
  return true;
}

void MainWindow::SaveImageChosen() {
  ui::Guarded(errors_, [this] {
    if (RunSaveDialog(saveImageDialog)) traceView_.SaveBackBuffer(saveImageDialog.fileName);
  });
}

// The trace on screen, as the measurements read it, for other programs.
void MainWindow::ExportTraceChosen() {
  ui::Guarded(errors_, [this] {
    if (shownBaudRate_ == 0 || !RunSaveDialog(exportDialog)) return;
    std::array<std::uint8_t, acquisition::kTracePoints> screen{};
    for (std::size_t i = 0; i < screen.size(); ++i) {
      screen[i] = static_cast<std::uint8_t>(traceView_.Trace().Points[i].y - 20);
    }
    const std::string text =
        measure::TraceCsv(screen, measure::SecondsPerSample(shownBaudRate_), shownFactor_);
    display::WriteWholeFile(exportDialog.fileName, QByteArray::fromStdString(text));
  });
}

// Acquiring resumes, as with ON, for the one frame.
void MainWindow::SingleChosen() {
  if (!scopeTimer->isActive()) return;
  singleArmed_ = true;
  if (powerOn->isEnabled()) powerOn->setChecked(true);
}

void MainWindow::ChooseDataFileChosen() {
  ui::Guarded(errors_, [this] { RunSaveDialog(dataFileDialog); });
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
  measurementsWindow->SavePlacement();
  measurementsWindow->close();
  ui::Guarded(errors_, [this] { recorder_.CloseDataFile(); });
  QMainWindow::closeEvent(event);
}

}  // namespace app
