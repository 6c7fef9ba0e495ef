#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppFixture.h"
#include "app/CapturedOutput.h"
#include "app/StatusOutput.h"
#include "app/TerminationSignals.h"
#include "app/UnattendedCapture.h"
#include "app/UnattendedMeasure.h"
#include "app/UnattendedRecorder.h"
#include "device/CaptureFile.h"
#include "device/NoInstrumentReason.h"
#include "recorder/DataFileText.h"
#include "support/DataFileLines.h"
#include "support/Descriptors.h"
#include "support/Gate.h"

namespace {

using Calls = std::vector<std::string>;
using test_support::AppFixture;
using test_support::CapturedOutput;
using test_support::DescriptorOf;
using test_support::FramesOf;
using test_support::RecorderFrame;
using test_support::WaitUntil;

class UnattendedRecorderTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    plan_.path = work_.filePath("x.txt");
  }
  void TearDown() override {
    run_.reset();
    AppFixture::TearDown();
  }

  void Make(bool terminal = false, std::int32_t baudRate = 27200,
            const QLocale& locale = QLocale::c()) {
    output_ = std::make_unique<CapturedOutput>(work_.path(), terminal);
    run_ = std::make_unique<app::UnattendedRecorder>(
        plan_, baudRate, app::InstrumentSettings{"USB <-> Serial", 0}, locale, output_->output);
    QObject::connect(run_.get(), &app::UnattendedRun::finished,
                     [this](int status) { status_ = status; });
  }
  // Made and started; connected to the fake instrument.
  void StartConnected(bool terminal = false, std::int32_t baudRate = 27200) {
    Make(terminal, baudRate);
    run_->Start();
    ASSERT_TRUE(WaitUntil([this] { return run_->InstrumentConnected(); }));
  }
  // One recorder tick whose samples 2 to 5 are `four`, and its frame.
  void Tick(const std::vector<std::uint8_t>& four) {
    driver_->readStream = RecorderFrame(four);
    run_->RecorderTick();
    ASSERT_TRUE(WaitUntil([this] { return !run_->FrameInFlight(); }));
  }
  QStringList Lines(const QString& path) { return test_support::DataFileLines(path); }

  app::RecordPlan plan_;
  std::unique_ptr<CapturedOutput> output_;
  std::unique_ptr<app::UnattendedRecorder> run_;
  std::optional<int> status_;
};

// The same frames make the same data file as the window's recorder: its six
// header lines in the regional formats, CR LF line ends and the rows.
TEST_F(UnattendedRecorderTest, WritesTheDataFileTheWindowsRecorderWritesForTheSameFrames) {
  const QLocale german(QLocale::German, QLocale::Germany);
  const std::vector<std::vector<std::uint8_t>> frames = {
      {130, 131, 129, 130}, {0, 0, 0, 3}, {255, 255, 255, 255}};

  CopyGrid();
  CreateWindows(german);
  Connect();
  Control("divider10")->click();
  dialogs_.saveAnswers = {work_.filePath("window.txt")};
  Control<QAction>("chooseDataFileAction")->trigger();
  Control("recorder5s")->click();
  for (const auto& four : frames) {
    driver_->readStream = RecorderFrame(four);
    window().RecorderTick();
    AwaitFrame();
  }
  window().close();
  windows_ = {};

  plan_.intervalMs = 5000;
  plan_.divider = 10;
  Make(false, 27200, german);
  run_->Start();
  ASSERT_TRUE(WaitUntil([this] { return run_->InstrumentConnected(); }));
  for (const auto& four : frames) Tick(four);
  run_->Finish(0);
  EXPECT_EQ(status_, 0);

  const QStringList window = Lines(work_.filePath("window.txt"));
  const QStringList unattended = Lines(plan_.path);
  ASSERT_EQ(unattended.size(), 9);
  EXPECT_EQ(unattended.mid(1), window.mid(1));
  EXPECT_EQ(unattended.mid(1, 5),
            (QStringList{"TIME STEP: 1 = 5 s", "VOLTAGE STEP: 1 = 0,1 V", "", "N    VALUE", ""}));
  EXPECT_EQ(unattended.mid(6), (QStringList{"1 -3", "2 127", "3 -128"}));
  // The start dates agree; the times may be a second apart.
  const QString today = "DATE: " + german.toString(QDate::currentDate(), QLocale::ShortFormat);
  EXPECT_TRUE(unattended[0].startsWith(today)) << unattended[0].toStdString();
  EXPECT_TRUE(window[0].startsWith(today)) << window[0].toStdString();
  // The row's own value in volts (127 x 2.5 / 255 x 10 = 12.451), not the
  // exact mean of its samples, which would read 12.377 for the second row.
  EXPECT_EQ(output_->Out(), "1 -3 -0.294\n2 127 12.451\n3 -128 -12.549\n")
      << "each row as written and its volts with a dot, off a terminal";
}

TEST_F(UnattendedRecorderTest, StopsAfterTheCountsRowsWithTheFileClosed) {
  plan_.rowCount = 2;
  StartConnected();
  EXPECT_TRUE(run_->recorderTimer->isActive());
  EXPECT_EQ(run_->recorderTimer->interval(), 1000);
  EXPECT_TRUE(run_->supervisorTimer->isActive());
  Tick({127, 127, 127, 127});
  EXPECT_FALSE(status_.has_value());
  Tick({117, 117, 117, 117});
  EXPECT_EQ(status_, 0);
  EXPECT_FALSE(run_->dataRecorder().Recording());
  EXPECT_FALSE(run_->recorderTimer->isActive());
  EXPECT_EQ(Lines(plan_.path).mid(6), (QStringList{"1 0", "2 10"}));
  run_->RecorderTick();
  EXPECT_FALSE(run_->FrameInFlight()) << "nothing is asked for once finished";
}

// As in the window, a row is numbered by the interval that asked for it: a
// tick that finds the last frame still in flight has no row, and the next
// row's number shows the missing interval.
TEST_F(UnattendedRecorderTest, AnIntervalWhoseFrameIsStillInFlightLeavesAGapInN) {
  // Hooked before the start: the thread is still setting the time base
  // when the connection is reported.
  test_support::Gate gate;
  driver_->beforeCall = [&gate](const std::string& operation) {
    if (operation == "Read") gate.Hold();
  };
  StartConnected();
  driver_->readStream = RecorderFrame({127, 127, 127, 127});
  run_->RecorderTick();
  ASSERT_TRUE(gate.WaitUntilHeld());
  run_->RecorderTick();
  gate.Open();
  ASSERT_TRUE(WaitUntil([this] { return !run_->FrameInFlight(); }));
  driver_->beforeCall = nullptr;
  Tick({117, 117, 117, 117});
  EXPECT_EQ(Lines(plan_.path).mid(6), (QStringList{"1 0", "3 10"}));
  EXPECT_EQ(output_->Out(), "1 0 0.000\n3 10 0.098\n");
}

// A frame dropped because the instrument went away (asked for after the
// check that found it gone, before its answer was in) gives its number back:
// the rows after the unplug go on with no gap in N, and --count counts the
// rows the file holds.
TEST_F(UnattendedRecorderTest, AFrameLostWithTheInstrumentLeavesNoGapInN) {
  plan_.rowCount = 3;
  StartConnected();
  Tick({127, 127, 127, 127});
  driver_->deviceCount = 0;
  run_->SupervisorTick();
  run_->RecorderTick();
  ASSERT_TRUE(run_->FrameInFlight()) << "asked for before the loss is known";
  ASSERT_TRUE(WaitUntil([this] { return !run_->InstrumentConnected() && !run_->FrameInFlight(); }));
  driver_->deviceCount = 1;
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return run_->InstrumentConnected(); }));
  Tick({117, 117, 117, 117});
  EXPECT_FALSE(status_.has_value());
  Tick({107, 107, 107, 107});
  ASSERT_TRUE(WaitUntil([this] { return status_.has_value(); }));
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Lines(plan_.path).mid(6), (QStringList{"1 0", "2 10", "3 20"}));
  EXPECT_EQ(output_->Out(), "1 0 0.000\n2 10 0.098\n3 20 0.196\n");
}

// --duration: a tick that finds no instrument counts as one of the duration's
// intervals but writes no row; the run ends once the last tick's frame is in.
TEST_F(UnattendedRecorderTest, TheDurationsLastTickEndsTheRunOnceItsFrameIsIn) {
  plan_.tickCount = 3;
  StartConnected();
  Tick({127, 127, 127, 127});
  driver_->deviceCount = 0;
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return !run_->InstrumentConnected(); }));
  run_->RecorderTick();
  EXPECT_FALSE(run_->FrameInFlight());
  driver_->deviceCount = 1;
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return run_->InstrumentConnected(); }));
  EXPECT_FALSE(status_.has_value());
  driver_->readStream = RecorderFrame({100, 100, 100, 100});
  run_->RecorderTick();
  EXPECT_FALSE(run_->recorderTimer->isActive()) << "the last tick stops the timer";
  EXPECT_FALSE(status_.has_value()) << "its frame is still to come";
  ASSERT_TRUE(WaitUntil([this] { return status_.has_value(); }));
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Lines(plan_.path).mid(6), (QStringList{"1 0", "2 27"}));
}

// Unlike the window, the recording goes on in its file across an unplug,
// and every connection gets the chosen time base on top of its own.
TEST_F(UnattendedRecorderTest, TheRecordingGoesOnAcrossAnUnplugAtTheChosenTimeBase) {
  StartConnected(false, 2720);
  // Read once a frame is in: the acquisition thread has made every call before it.
  const auto rates = [this] {
    Calls found;
    for (const std::string& call : driver_->calls) {
      if (call.rfind("SetBaudRate", 0) == 0) found.push_back(call);
    }
    return found;
  };
  Tick({127, 127, 127, 127});
  EXPECT_EQ(rates(), (Calls{"SetBaudRate(27200)", "SetBaudRate(2720)"}));

  driver_->deviceCount = 0;
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return !run_->InstrumentConnected(); }));
  run_->RecorderTick();
  EXPECT_FALSE(run_->FrameInFlight()) << "no frame without the instrument";
  EXPECT_EQ(output_->Err(), "tarvix: " + QByteArray(device::kNoDeviceReason) + "\n");
  driver_->deviceCount = 1;
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return run_->InstrumentConnected(); }));
  EXPECT_EQ(output_->Err(),
            "tarvix: " + QByteArray(device::kNoDeviceReason) + "\ntarvix: Connected\n");
  Tick({107, 107, 107, 107});
  EXPECT_EQ(rates(), (Calls{"SetBaudRate(27200)", "SetBaudRate(2720)", "SetBaudRate(27200)",
                            "SetBaudRate(2720)"}));
  EXPECT_EQ(driver_->calls.back(), "Read(544)") << "50 ms at 100 ms/div";
  EXPECT_TRUE(run_->dataRecorder().Recording());
  EXPECT_EQ(Lines(plan_.path).mid(6), (QStringList{"1 0", "2 20"}));
}

TEST_F(UnattendedRecorderTest, AFileThatCannotBeCreatedEndsTheRunAtOnce) {
  plan_.path = work_.filePath("missing/x.txt");
  Make();
  run_->Start();
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(output_->Err(),
            "tarvix: " + plan_.path.toUtf8() + ": Invalid filename (No such file or directory).\n");
  EXPECT_FALSE(run_->supervisorTimer->isActive());
  EXPECT_TRUE(driver_->calls.empty()) << "the instrument is not looked for";
}

// A row that cannot be written ends the run: the I/O error text on stderr,
// status 1, the rows before it kept.
TEST_F(UnattendedRecorderTest, ARowThatCannotBeWrittenEndsTheRunWithTheIoError) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  StartConnected();
  Tick({127, 127, 127, 127});
  const int fd = DescriptorOf(plan_.path);
  ASSERT_GE(fd, 0);
  ASSERT_GE(::dup2(full, fd), 0);  // the disk is full from here on
  ::close(full);
  Tick({100, 100, 100, 100});
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(output_->Err(),
            "tarvix: " + plan_.path.toUtf8() + ": I/O error 112 (No space left on device).\n");
  EXPECT_EQ(Lines(plan_.path).mid(6), QStringList{"1 0"});
}

// Ending mid-transfer (a signal): the frame in flight is dropped, the file
// keeps every row taken and is closed.
TEST_F(UnattendedRecorderTest, FinishingMidTransferDropsTheFrameAndClosesTheFile) {
  StartConnected();
  Tick({127, 127, 127, 127});
  test_support::Gate gate;
  driver_->beforeCall = [&gate](const std::string& operation) {
    if (operation == "Read") gate.Hold();
  };
  driver_->readStream = RecorderFrame({0, 0, 0, 0});
  run_->RecorderTick();
  ASSERT_TRUE(gate.WaitUntilHeld());
  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  run_->Finish(0);
  opener.join();
  EXPECT_EQ(status_, 0);
  EXPECT_FALSE(run_->dataRecorder().Recording());
  EXPECT_EQ(Lines(plan_.path).mid(6), QStringList{"1 0"});
}

// On a terminal: one status line, rewritten in place, with the rows, the
// last value in volts, the elapsed time and the connection; no row lines.
TEST_F(UnattendedRecorderTest, OnATerminalOneStatusLineIsRewrittenInPlace) {
  StartConnected(true);
  Tick({117, 117, 117, 117});
  driver_->deviceCount = 0;
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return !run_->InstrumentConnected(); }));
  run_->Finish(0);
  const QByteArray out = output_->Out();
  EXPECT_TRUE(out.startsWith("\r\033[Krows 0  elapsed 0:00:00  looking for the instrument"))
      << out.toStdString();
  EXPECT_TRUE(out.contains("\r\033[Krows 1  last 0.098 V  elapsed 0:00:0")) << out.toStdString();
  EXPECT_TRUE(out.contains("  connected\r")) << out.toStdString();
  EXPECT_TRUE(out.endsWith(QByteArray("  not connected: ") + device::kNoDeviceReason + "\n"))
      << out.toStdString();
  EXPECT_FALSE(out.contains("1 10\n")) << "no row lines on a terminal";
  EXPECT_TRUE(output_->Err().isEmpty()) << "the reason stands in the status line";
}

TEST(ElapsedText, HoursMinutesAndSeconds) {
  const std::vector<std::pair<qint64, QString>> cases = {{0, "0:00:00"},
                                                         {999, "0:00:00"},
                                                         {61000, "0:01:01"},
                                                         {3599000, "0:59:59"},
                                                         {3600000, "1:00:00"},
                                                         {36000000 + 62000, "10:01:02"},
                                                         {100LL * 3600000, "100:00:00"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(app::ElapsedText(ms), text) << ms;
}

// A line longer than the terminal is cut to its width less one, so that it
// never wraps; notices go to stderr around it.
TEST(StatusOutput, TheStatusLineFitsTheTerminalAndNoticesGoAroundIt) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(terminal, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &raw), 0);
  winsize size{};
  size.ws_col = 20;
  size.ws_row = 5;
  ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
  int errors[2];
  ASSERT_EQ(::pipe(errors), 0);

  app::StatusOutput output(terminal, errors[1], true);
  output.ShowStatus("rows 12  last 0.352 V  elapsed 0:00:12  connected");
  output.Notice("Lost contact with the instrument");
  output.PrintLine("12 5");
  output.Finish();

  // The terminal hands the writes on in pieces: read until the line end.
  std::string shown;
  for (int waits = 0; waits < 100 && (shown.empty() || shown.back() != '\n'); ++waits) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 10) != 1) continue;
    char buffer[256];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(shown, "\r\033[Krows 12  last 0.352\r\033[Krows 12  last 0.352\n");
  char errorText[128] = {};
  const ssize_t errorBytes = ::read(errors[0], errorText, sizeof errorText);
  EXPECT_EQ(std::string(errorText, static_cast<std::size_t>(std::max<ssize_t>(errorBytes, 0))),
            "tarvix: Lost contact with the instrument\n");
  ::close(errors[0]);
  ::close(errors[1]);
  ::close(terminal);
  ::close(master);
}

// The signals arrive as events of the loop, also one that came before the
// loop looked; nothing runs in a signal handler.
TEST(TerminationSignals, SigintAndSigtermArriveThroughTheEventLoop) {
  // As in a program started from a terminal: none of them ignored (a shell
  // starts its background jobs with SIGINT ignored, and that is kept).
  struct sigaction usual {};
  usual.sa_handler = SIG_DFL;
  struct sigaction previousActions[2] {};
  sigaction(SIGINT, &usual, &previousActions[0]);
  sigaction(SIGTERM, &usual, &previousActions[1]);
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, nullptr, &previous);
  app::TerminationSignals::Block();
  {
    app::TerminationSignals termination;
    ASSERT_TRUE(termination.Error().isEmpty()) << termination.Error().toStdString();
    std::vector<int> received;
    QObject::connect(&termination, &app::TerminationSignals::received,
                     [&received](int number) { received.push_back(number); });
    // To this thread alone, which blocks them: they wait in the signalfd.
    ASSERT_EQ(pthread_kill(pthread_self(), SIGTERM), 0);
    ASSERT_TRUE(WaitUntil([&] {
      QCoreApplication::processEvents();
      return received.size() == 1;
    }));
    ASSERT_EQ(pthread_kill(pthread_self(), SIGINT), 0);
    ASSERT_TRUE(WaitUntil([&] {
      QCoreApplication::processEvents();
      return received.size() == 2;
    }));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGINT, &previousActions[0], nullptr);
  sigaction(SIGTERM, &previousActions[1], nullptr);
}

// A signal ignored when the program starts (nohup, a shell's background job)
// stays ignored: it is neither blocked nor read.
TEST(TerminationSignals, AnIgnoredSignalStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousAction {};
  sigaction(SIGHUP, &ignore, &previousAction);
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, nullptr, &previous);
  app::TerminationSignals::Block();
  sigset_t blocked;
  pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
  EXPECT_EQ(sigismember(&blocked, SIGHUP), 0);
  {
    app::TerminationSignals termination;
    std::vector<int> received;
    QObject::connect(&termination, &app::TerminationSignals::received,
                     [&received](int number) { received.push_back(number); });
    ASSERT_EQ(pthread_kill(pthread_self(), SIGHUP), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGHUP, &previousAction, nullptr);
}

class UnattendedCaptureTest : public AppFixture {
 protected:
  void TearDown() override {
    run_.reset();
    AppFixture::TearDown();
  }
  void Make(const QString& path, std::int32_t frames, std::int32_t baudRate) {
    output_ = std::make_unique<CapturedOutput>(work_.path(), false);
    run_ = std::make_unique<app::UnattendedCapture>(app::CapturePlan{path, frames}, baudRate,
                                                    app::InstrumentSettings{"USB <-> Serial", 0},
                                                    output_->output);
    QObject::connect(run_.get(), &app::UnattendedRun::finished,
                     [this](int status) { status_ = status; });
  }
  QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  std::unique_ptr<CapturedOutput> output_;
  std::unique_ptr<app::UnattendedCapture> run_;
  std::optional<int> status_;
};

// The cycles follow one another once connected; a cycle cut short is not
// saved, and the file holds the header and the whole cycles' reads.
TEST_F(UnattendedCaptureTest, SavesWholeCyclesAtTheChosenTimeBase) {
  std::vector<std::uint8_t> whole = FramesOf(std::vector<std::uint8_t>(941, 77));
  whole.resize(32768, 0x10);
  const std::vector<std::uint8_t> short_ = FramesOf({1, 2, 3});
  int writes = 0;
  // On the acquisition thread: each cycle's write picks its read stream.
  driver_->beforeCall = [&](const std::string& operation) {
    if (operation == "Write") driver_->readStream = ++writes == 2 ? short_ : whole;
  };
  const QString path = work_.filePath("c.bin");
  Make(path, 2, 90666);
  run_->Start();
  ASSERT_TRUE(WaitUntil([this] { return status_.has_value(); }));
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(writes, 3) << "the short cycle was taken again";
  EXPECT_EQ(run_->FramesSaved(), 2u);
  const auto header = device::EncodeCaptureHeader({32768, 90666});
  QByteArray expected(reinterpret_cast<const char*>(header.data()), header.size());
  for (int frame = 0; frame < 2; ++frame) {
    expected.append(reinterpret_cast<const char*>(whole.data()),
                    static_cast<qsizetype>(whole.size()));
  }
  EXPECT_EQ(Read(path), expected);
  Calls applied;
  for (const std::string& call : driver_->calls) {
    if (call.rfind("SetBaudRate", 0) == 0) applied.push_back(call);
  }
  EXPECT_EQ(applied, (Calls{"SetBaudRate(27200)", "SetBaudRate(90666)"}));
}

// A cycle that fails closes the instrument; the capture waits for the next
// connection, applies the time base again and goes on where it was.
TEST_F(UnattendedCaptureTest, GoesOnAfterTheInstrumentIsLostAndFoundAgain) {
  std::vector<std::uint8_t> whole = FramesOf(std::vector<std::uint8_t>(941, 33));
  whole.resize(32768, 0x10);
  driver_->readStream = whole;
  int writes = 0;
  driver_->beforeCall = [&](const std::string& operation) {
    if (operation != "Write") return;
    ++writes;
    if (writes == 2) driver_->statuses["Read"] = FT_IO_ERROR;  // pulled out mid-cycle
    if (writes == 3) driver_->statuses.erase("Read");
  };
  const QString path = work_.filePath("c.bin");
  Make(path, 2, 5440);
  run_->Start();
  // The failed cycle's answer comes before the news of the loss: a cycle
  // asked for in between is answered empty without reaching the device.
  ASSERT_TRUE(WaitUntil([this] {
    return run_->FramesSaved() == 1 && !run_->InstrumentConnected() && !run_->FrameInFlight();
  }));
  EXPECT_FALSE(status_.has_value());
  run_->SupervisorTick();
  ASSERT_TRUE(WaitUntil([this] { return status_.has_value(); }));
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(Read(path).size(), 20 + 2 * 32768);
  EXPECT_EQ(output_->Err(), "tarvix: Lost contact with the instrument\ntarvix: Connected\n");
  Calls applied;
  for (const std::string& call : driver_->calls) {
    if (call.rfind("SetBaudRate", 0) == 0) applied.push_back(call);
  }
  EXPECT_EQ(applied, (Calls{"SetBaudRate(27200)", "SetBaudRate(5440)", "SetBaudRate(27200)",
                            "SetBaudRate(5440)"}));
}

// Ended before its first frame (Ctrl+C while the instrument is awaited), a
// capture leaves no file that --replay would refuse, says so, and fails.
TEST_F(UnattendedCaptureTest, ACaptureEndedBeforeItsFirstFrameLeavesNoFile) {
  driver_->deviceCount = 0;
  const QString path = work_.filePath("c.bin");
  Make(path, 3, 27200);
  run_->Start();
  ASSERT_TRUE(QFile::exists(path)) << "made, and locked, at the start";
  run_->Finish(0);
  EXPECT_EQ(status_, 1);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(output_->Err().endsWith("tarvix: " + path.toUtf8() +
                                      ": no frame was captured; the file is not kept.\n"))
      << output_->Err().toStdString();
}

TEST_F(UnattendedCaptureTest, AFileThatCannotBeMadeEndsTheRunWithTheIoError) {
  const QString path = work_.filePath("missing/c.bin");
  Make(path, 3, 27200);
  run_->Start();
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(output_->Err(),
            "tarvix: " + path.toUtf8() + ": Invalid filename (No such file or directory).\n");
  EXPECT_TRUE(driver_->calls.empty());
}

// --measure: full cycles back to back once connected, one line of
// measurements each, after the CSV header; the run ends after its frames.
TEST_F(AppFixture, MeasuringWritesOneLinePerFrameAndEndsAfterItsFrames) {
  // A square wave of 20 samples a period, 50 counts either side of 0 V: its
  // edges stand at the same place between samples every cycle, so its duty
  // cycle is known only to a sample (5 points) and not given.
  std::vector<std::uint8_t> codes;
  for (int i = 0; i < 400; ++i) codes.push_back(i % 20 < 10 ? 77 : 177);
  driver_->readStream = FramesOf(codes);
  struct Case {
    bool json;
    std::int32_t divider;
    QByteArray expected;
  };
  const std::vector<Case> cases = {
      {false, 1,
       "frame,mean_V,min_V,max_V,pp_V,rms_V,freq_Hz,period_s,duty_pct,clipped\n"
       "1,0,-0.490196,0.490196,0.980392,0.490196,160,0.00625,,0\n"
       "2,0,-0.490196,0.490196,0.980392,0.490196,160,0.00625,,0\n"},
      {true, 10,
       "{\"frame\": 1, \"mean_V\": 0, \"min_V\": -4.90196, \"max_V\": 4.90196, \"pp_V\": "
       "9.80392, \"rms_V\": 4.90196, \"freq_Hz\": 160, \"period_s\": 0.00625, \"duty_pct\": "
       "null, \"clipped\": false}\n"
       "{\"frame\": 2, \"mean_V\": 0, \"min_V\": -4.90196, \"max_V\": 4.90196, \"pp_V\": "
       "9.80392, \"rms_V\": 4.90196, \"freq_Hz\": 160, \"period_s\": 0.00625, \"duty_pct\": "
       "null, \"clipped\": false}\n"},
  };
  for (const Case& c : cases) {
    QDir().mkpath(work_.filePath(c.json ? "json" : "csv"));
    CapturedOutput captured(work_.filePath(c.json ? "json" : "csv"), false);
    std::optional<int> status;
    app::UnattendedMeasure run(app::MeasurePlan{2, c.divider, c.json}, 27200,
                               app::InstrumentSettings{"USB <-> Serial", 0}, captured.output);
    QObject::connect(&run, &app::UnattendedRun::finished, [&](int s) { status = s; });
    run.Start();
    ASSERT_TRUE(WaitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run.FramesMeasured(), 2u);
    EXPECT_EQ(captured.Out(), c.expected);
    EXPECT_EQ(captured.Err(), "");
  }
}

}  // namespace
