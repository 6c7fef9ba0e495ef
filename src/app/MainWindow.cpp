#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QMenuBar>
#include <exception>

#include "acquisition/AdcFrames.h"
#include "acquisition/InstrumentState.h"
#include "acquisition/ScopeMode.h"
#include "device/D2XXUnit.h"
#include "display/TraceDisplay.h"
#include "display/TracePoints.h"
#include "display/VoltageReadout.h"
#include "recorder/Recorder.h"
#include "ui/AboutBox.h"
#include "ui/ErrorBox.h"
#include "ui/FormLook.h"
#include "ui/OptionsDialog.h"

namespace app {

namespace {

constexpr int kClientWidth = 505;
constexpr int kClientHeight = 363;
constexpr int kScopeIntervalMs = 10;
constexpr int kSupervisorIntervalMs = 1000;
constexpr int kRecorderStartIntervalMs = 1000;

// Holds Busy for one acquisition tick, also when a step of it fails.
class BusyScope {
 public:
  BusyScope() { acquisition::Busy = true; }
  ~BusyScope() { acquisition::Busy = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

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

TForm1::TForm1() {
  setWindowTitle("Tarvix");
  setFont(ui::FormFont());
  ui::RegisterAssets();
  BuildMenu();
  BuildControls();

  Timer_s = new QTimer(this);
  Timer_s->setInterval(kScopeIntervalMs);
  connect(Timer_s, &QTimer::timeout, this, &TForm1::Timer_sTimer);
  Timer2 = new QTimer(this);
  Timer2->setInterval(kSupervisorIntervalMs);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  timer_r = new QTimer(this);
  timer_r->setInterval(kRecorderStartIntervalMs);
  connect(timer_r, &QTimer::timeout, this, &TForm1::timer_rTimer);
  Timer_s->start();
  Timer2->start();

  ui::Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
  FormDestroy();
}

void TForm1::BuildMenu() {
  QMenu* file = menuBar()->addMenu("File");
  Choicedatafile1 = file->addAction("Choice data file...");
  Choicedatafile1->setShortcut(Qt::Key_F4);
  Savescreenshot1 = file->addAction("Save Image...");
  Savescreenshot1->setShortcut(Qt::Key_F2);
  file->addSeparator();
  Exit1 = file->addAction("Exit");
  QMenu* options = menuBar()->addMenu("Options");
  Setup1 = options->addAction("Setup");
  Setup1->setShortcut(Qt::Key_F12);
  QMenu* help = menuBar()->addMenu("Help");
  About1 = help->addAction("About...");
  connect(Choicedatafile1, &QAction::triggered, this, [this] { Choicedatafile1Click(); });
  connect(Savescreenshot1, &QAction::triggered, this, [this] { Savescreenshot1Click(); });
  connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
  connect(Setup1, &QAction::triggered, this, [this] { Setup1Click(); });
  connect(About1, &QAction::triggered, this, [this] { About1Click(); });
}

SpeedButton* TForm1::AddButton(QButtonGroup* group, QWidget* parent, const QString& caption,
                               int tag, QRect geometry, void (TForm1::*handler)(SpeedButton*)) {
  auto* button = new SpeedButton(parent, caption, tag, geometry);
  group->addButton(button);
  if (handler) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button, handler] { ui::Guarded([&] { (this->*handler)(button); }); });
  }
  return button;
}

QLabel* TForm1::AddLabel(QWidget* parent, const QString& text, QPoint position) {
  QLabel* label = ui::PlaceLabel(parent, text, position.x(), position.y());
  label->setAutoFillBackground(true);  // a heading interrupts the rule beneath it
  return label;
}

void TForm1::AddRule(QWidget* parent, QPoint position) {
  auto* rule = new QFrame(parent);
  rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  rule->setGeometry(position.x(), position.y(), 145, 2);
}

void TForm1::BuildControls() {
  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  Panel1 = new display::TracePanel(client);
  Panel1->setGeometry(0, 0, 344, 303);
  Panel3 = new QFrame(client);
  Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel3->setGeometry(344, 0, 161, 303);
  Panel2 = new QFrame(client);
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel2->setGeometry(0, 303, 505, 60);

  Panel4 = new display::ReadoutPanel(Panel3);
  Panel4->setGeometry(1, 1, 159, 41);

  // Rules first, so that the headings placed over them are painted after.
  AddRule(Panel3, {8, 64});
  AddRule(Panel3, {8, 136});
  AddRule(Panel3, {8, 208});
  AddLabel(Panel3, "TIME/DIV", {8, 48});
  AddLabel(Panel3, "Recorder", {56, 56});
  AddLabel(Panel3, "Scope", {61, 128});
  AddLabel(Panel3, "Syncro", {60, 200});
  AddLabel(Panel3, "Syncro", {32, 216});
  AddLabel(Panel3, "Level", {88, 216});
  AddLabel(Panel3, "Edge", {32, 256});

  auto* timeBases = new QButtonGroup(this);
  const auto record = &TForm1::b_rClick;
  const auto scope = &TForm1::b_sClick;
  SpeedButton6 = AddButton(timeBases, Panel3, "50s", 50000, {8, 72, 41, 22}, record);
  SpeedButton9 = AddButton(timeBases, Panel3, "30s", 30000, {56, 72, 41, 22}, record);
  SpeedButton10 = AddButton(timeBases, Panel3, "10s", 10000, {104, 72, 41, 22}, record);
  SpeedButton7 = AddButton(timeBases, Panel3, "5s", 5000, {8, 104, 41, 22}, record);
  SpeedButton8 = AddButton(timeBases, Panel3, "3s", 3000, {56, 104, 41, 22}, record);
  SpeedButton11 = AddButton(timeBases, Panel3, "1s", 1000, {104, 104, 41, 22}, record);
  b_s1 = AddButton(timeBases, Panel3, "100ms", 2720, {8, 144, 41, 22}, scope);
  SpeedButton4 = AddButton(timeBases, Panel3, "50ms", 5440, {56, 144, 41, 22}, scope);
  SpeedButton5 = AddButton(timeBases, Panel3, "30ms", 9065, {104, 144, 41, 22}, scope);
  b_s2 = AddButton(timeBases, Panel3, "10ms", 27200, {8, 176, 41, 22}, scope);
  b_s3 = AddButton(timeBases, Panel3, "5ms", 54400, {56, 176, 41, 22}, scope);
  b_s4 = AddButton(timeBases, Panel3, "3ms", 90666, {104, 176, 41, 22}, scope);
  b_s2->setChecked(true);

  auto* sync = new QButtonGroup(this);
  b_ti = AddButton(sync, Panel3, "INT", 0, {24, 232, 23, 22}, nullptr);
  b_te = AddButton(sync, Panel3, "EXT", 0, {48, 232, 23, 22}, nullptr);
  b_ti->setChecked(true);

  auto* edges = new QButtonGroup(this);
  b_e1 = AddButton(edges, Panel3, QString(), 0, {24, 272, 23, 22}, nullptr);
  b_e2 = AddButton(edges, Panel3, QString(), 0, {48, 272, 23, 22}, nullptr);
  b_e1->setIcon(EdgeIcon(":/edge_rising.bmp"));
  b_e2->setIcon(EdgeIcon(":/edge_falling.bmp"));
  b_e1->setIconSize({18, 18});
  b_e2->setIconSize({18, 18});
  b_e1->setChecked(true);

  level = new QSlider(Qt::Vertical, Panel3);
  level->setGeometry(88, 229, 33, 73);
  level->setRange(0, 10);
  level->setSingleStep(1);
  level->setPageStep(2);
  level->setTickPosition(QSlider::TicksRight);
  level->setTickInterval(1);
  // 0 at the top, 10 at the bottom; the down arrow moves the thumb down.
  level->setInvertedAppearance(true);
  level->setInvertedControls(true);
  level->setValue(5);
  level->setFocusPolicy(Qt::StrongFocus);

  AddLabel(Panel2, "INPUT DIVIDER", {8, 8});
  auto* divider = new QButtonGroup(this);
  const auto factor = &TForm1::b_dClick;
  SpeedButton1 = AddButton(divider, Panel2, "1:1 [0,3 V/DIV]", 1, {8, 24, 89, 22}, factor);
  SpeedButton2 = AddButton(divider, Panel2, "1:10 [3 V/DIV]", 10, {104, 24, 89, 22}, factor);
  SpeedButton3 = AddButton(divider, Panel2, "1:100 [30 V/DIV]", 100, {200, 24, 89, 22}, factor);
  SpeedButton1->setChecked(true);

  AddLabel(Panel2, "Power", {448, 7});
  auto* power = new QButtonGroup(this);
  b_on = AddButton(power, Panel2, "ON", 0, {440, 22, 23, 22}, nullptr);
  b_off = AddButton(power, Panel2, "OFF", 0, {464, 24, 23, 20}, nullptr);
  b_on->setChecked(true);

  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

void TForm1::CompleteStartup(ui::TForm2* options, ui::TAboutBox* about) {
  form2_ = options;
  aboutBox_ = about;
  display::BindReadout(Panel4, options->Shape1, options->Shape2);
}

connection::SupervisorLinks TForm1::SupervisorLinks() {
  return {
      [this] { return form2_->Edit1->text().toStdString(); },
      [this] { EnterScopeMode(); },
      [this](bool connected) {
        b_on->setEnabled(connected);
        (connected ? b_on : b_off)->setChecked(true);
      },
  };
}

// The grid picture is a decoration: when it cannot be read the error is
// shown, and the device buffer and the connection state are set up all the
// same so that the instrument works.
void TForm1::FormCreate() {
  std::exception_ptr gridError;
  try {
    display::CreateSurfaces(Panel1);
  } catch (...) {
    gridError = std::current_exception();
  }
  acquisition::FillClockPattern();
  connection::Connected = false;
  if (gridError) std::rethrow_exception(gridError);
}

void TForm1::FormDestroy() {
  display::ReleaseSurfaces();
}

void TForm1::Timer2Timer() {
  ui::Guarded([this] {
    if (!StartupComplete()) return;
    connection::Timer2Timer(SupervisorLinks());
  });
}

bool TForm1::AcquisitionMayRun() const {
  return connection::Connected && !acquisition::Busy && !b_off->isChecked();
}

void TForm1::Timer_sTimer() {
  ui::Guarded([this] {
    if (!AcquisitionMayRun()) return;
    BusyScope busy;
    acquisition::AcquireSamples();
    display::ShowVoltage(acquisition::ScopeReadoutMean());
    std::size_t start = acquisition::kFreeRunStart;
    if (b_te->isChecked()) {
      start = acquisition::FindTriggerStart(
          acquisition::TriggerLevel(level->value()),
          b_e1->isChecked() ? acquisition::Edge::kRising : acquisition::Edge::kFalling);
    }
    for (std::size_t i = 0; i < acquisition::kTracePoints; ++i) {
      display::Points[i] = {static_cast<std::int32_t>(12 + i),
                            20 + acquisition::Samples[start + i]};
    }
    display::RenderTrace();
  });
}

void TForm1::EnterScopeMode() {
  recorder::CloseDataFile();
  display::PointCount = static_cast<std::int32_t>(acquisition::kTracePoints);
  if (!Timer_s->isActive()) Timer_s->start();
  timer_r->stop();
}

void TForm1::b_sClick(SpeedButton* sender) {
  d2xx::SetTimeBase(sender->Tag);
  EnterScopeMode();
}

void TForm1::b_dClick(SpeedButton* sender) {
  acquisition::VoltageMultiplier = sender->Tag;
}

void TForm1::b_rClick(SpeedButton* sender) {
  // A timer restarts when its interval changes, not when it is set again.
  if (timer_r->interval() != sender->Tag) timer_r->setInterval(sender->Tag);
  StartRecording();
}

void TForm1::StartRecording() {
  recorder::CloseDataFile();
  display::PointCount = 0;
  if (!timer_r->isActive()) timer_r->start();
  Timer_s->stop();
  recorder::CreateDataFile(SaveDialog2.fileName, timer_r->interval(),
                           acquisition::VoltageMultiplier, QDateTime::currentDateTime());
}

void TForm1::timer_rTimer() {
  ui::Guarded([this] {
    if (!AcquisitionMayRun()) return;
    BusyScope busy;
    acquisition::AcquireSamples();
    const recorder::RecorderReading reading = recorder::ReadRecorderSamples(acquisition::Samples);
    display::ShowVoltage(reading.exactMean);
    ++recorder::RecordCount;
    // A failed row ends the tick here: the point is not stored, nothing redrawn.
    recorder::WriteRow(recorder::RecordCount, reading.value);
    recorder::AppendStripChartPoint(reading.mean);
    display::RenderTrace();
  });
}

bool TForm1::RunSaveDialog(ui::SaveFileRequest& dialog) {
  const auto chosen = ui::ActiveDialogs().GetSaveFileName(this, dialog);
  if (!chosen) return false;
  const QFileInfo file(*chosen);
  dialog.fileName = file.absoluteFilePath();
  QDir::setCurrent(file.absolutePath());
  return true;
}

void TForm1::Savescreenshot1Click() {
  ui::Guarded([this] {
    if (RunSaveDialog(SaveDialog1)) display::SaveBackBuffer(SaveDialog1.fileName);
  });
}

void TForm1::Choicedatafile1Click() {
  ui::Guarded([this] { RunSaveDialog(SaveDialog2); });
}

void TForm1::Setup1Click() {
  ui::Guarded([this] {
    if (form2_) ui::ActiveDialogs().RunModal(*form2_);
  });
}

void TForm1::About1Click() {
  ui::Guarded([this] {
    if (aboutBox_) ui::ActiveDialogs().RunModal(*aboutBox_);
  });
}

void TForm1::Exit1Click() {
  close();
}

// However the window closes, rows still on their way reach the data file.
void TForm1::closeEvent(QCloseEvent* event) {
  ui::Guarded([] { recorder::CloseDataFile(); });
  QMainWindow::closeEvent(event);
}

}  // namespace app
