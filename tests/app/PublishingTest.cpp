// The runs without a window publishing to a real broker: each row once the
// data file holds it, each --measure frame, and the broker's state on the
// status line.

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "app/CapturedOutput.h"
#include "app/UnattendedMeasure.h"
#include "app/UnattendedRecorder.h"
#include "publish/Publisher.h"
#include "support/Broker.h"
#include "support/DataFileLines.h"
#include "support/Descriptors.h"

namespace {

using test_support::AppFixture;
using test_support::Broker;
using test_support::CapturedOutput;
using test_support::RecorderFrame;
using test_support::Subscriber;

// Publisher and subscribers both take this constant, so a test that waits for messages listens on
// the very topic the run writes to.
const std::string kTopic = "lab/bench1/rail";

// "2026-12-16T08:00:12+01:00"; in the shape 9 stands for a digit, # for a sign.
bool IsIsoTimeWithOffset(const std::string& text) {
  // Only the form is checked, not the calendar: month 99 would pass. The length test comes first
  // because the loop reads text[i] for each place in the shape.
  const std::string shape = "9999-99-99T99:99:99#99:99";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = text[i];
    const bool fits = shape[i] == '9'   ? c >= '0' && c <= '9'
                      : shape[i] == '#' ? c == '+' || c == '-'
                                        : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

// The short retry times, 50 ms growing to at most 200 ms, let a test see connection attempts
// without long waits.
std::unique_ptr<publish::Publisher> PublisherFor(int port) {
  publish::PublisherOptions options;
  options.address = {false, "", "127.0.0.1", static_cast<std::uint16_t>(port), kTopic};
  options.firstRetry = std::chrono::milliseconds(50);
  options.longestRetry = std::chrono::milliseconds(200);
  return std::make_unique<publish::Publisher>(std::move(options));
}

class PublishingRecorderTest : public AppFixture {
 protected:
  // Starts a run that is ready for Tick. The finished signal is connected and the publisher handed
  // over before Start, so neither an early end nor the first row is missed; the wait at the end
  // holds until the instrument is connected.
  void Make(bool terminal, int port) {
    plan_.path = work_.filePath("x.txt");
    plan_.divider = 10;
    output_ = std::make_unique<CapturedOutput>(work_.path(), terminal);
    run_ = std::make_unique<app::UnattendedRecorder>(
        plan_, 27200, app::InstrumentSettings{"USB <-> Serial", 0}, QLocale::c(), output_->output);
    QObject::connect(run_.get(), &app::UnattendedRun::finished,
                     [this](int status) { status_ = status; });
    // The plain pointer is taken before the move, which leaves the unique_ptr empty; tests read
    // the broker state through it.
    auto publisher = PublisherFor(port);
    publisher_ = publisher.get();
    run_->PublishTo(std::move(publisher));
    run_->Start();
    ASSERT_TRUE(test_support::WaitUntil([this] { return run_->InstrumentConnected(); }));
  }
  // Plays one recorder interval: the samples are put in place before the tick asks for them, and
  // the wait ends once no frame is in flight, so callers can check results straight away.
  void Tick(const std::vector<std::uint8_t>& four) {
    driver_->readStream = RecorderFrame(four);
    run_->RecorderTick();
    ASSERT_TRUE(test_support::WaitUntil([this] { return !run_->FrameInFlight(); }));
  }
  // The run goes before the fixture beneath it is taken down. It owns the publisher, so publisher_
  // must not be used after this.
  void TearDown() override {
    run_.reset();
    AppFixture::TearDown();
  }

  app::RecordPlan plan_;
  // Declared before run_, and so destroyed after it: the run is built on this object's output.
  std::unique_ptr<CapturedOutput> output_;
  std::unique_ptr<app::UnattendedRecorder> run_;
  publish::Publisher* publisher_ = nullptr;  // owned by run_
  // Empty until the run finishes, which tells a run still going from one that ended with 0.
  std::optional<int> status_;
};

// Each row goes out as JSON once the file holds it; a row the file could
// not take is not published.
TEST_F(PublishingRecorderTest, EachRowWrittenIsPublishedAndARowThatFailedIsNot) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.Port(), {kTopic});
  ASSERT_TRUE(subscriber.Subscribe());
  Make(false, broker.Port());
  Tick({117, 117, 117, 117});
  Tick({127, 127, 127, 127});
  // Both good rows have arrived before the file is made to fail, so the failure cannot affect
  // them.
  ASSERT_TRUE(subscriber.WaitForMessages(kTopic, 2));

  // Every write to /dev/full fails with "no space left". dup2 puts it under the descriptor number
  // the recorder already holds, so its next write fails while the real file keeps its two rows.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  ASSERT_GE(::dup2(full, test_support::DescriptorOf(plan_.path)), 0);
  ::close(full);
  Tick({0, 0, 0, 0});
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(test_support::DataFileLines(plan_.path).mid(6), (QStringList{"1 10", "2 0"}));

  const std::vector<std::string> rows = subscriber.Payloads(kTopic);
  ASSERT_EQ(rows.size(), 2u) << "the row the file refused is not published";
  // Sample 117 is 10 counts above the zero level of 127. With 51 counts to 0.5 V that is about
  // 0.098 V, and the divider of 10 makes it 0.98.
  const std::vector<std::string> starts = {
      "{\"n\": 1, \"value\": 10, \"volts\": 0.98, \"divider\": 10, \"time\": \"",
      "{\"n\": 2, \"value\": 0, \"volts\": 0, \"divider\": 10, \"time\": \""};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].starts_with(starts[i])) << rows[i];
    const std::string time = rows[i].substr(starts[i].size());
    // The ends_with test runs first, so the text has at least the two characters that are then cut
    // off.
    EXPECT_TRUE(time.ends_with("\"}") && IsIsoTimeWithOffset(time.substr(0, time.size() - 2)))
        << rows[i];
  }
}

// On a terminal the status line shows the broker: connected, or how many
// rows wait for it; what went wrong goes to stderr, and what was never sent
// is counted at the end.
TEST_F(PublishingRecorderTest, TheStatusLineShowsTheBroker) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Make(true, broker.Port());
  // Waits for the connection before the tick, so the status line can already show it when the row
  // is drawn.
  ASSERT_TRUE(test_support::WaitFor([this] { return publisher_->State().connected; }));
  Tick({117, 117, 117, 117});
  // The last digit of the seconds is left open, so a slow run of up to nine seconds still matches.
  EXPECT_TRUE(output_->Out().contains("rows 1  last 0.980 V  elapsed 0:00:0"))
      << output_->Out().toStdString();
  EXPECT_TRUE(output_->Out().contains("  connected  broker connected"))
      << output_->Out().toStdString();
  run_->Finish(0);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(output_->Err(), "");
}

TEST_F(PublishingRecorderTest, TheStatusLineCountsTheRowsWaitingForABrokerAway) {
  // No broker is started on this port, so connecting is refused.
  const int port = test_support::FreePort();
  Make(true, port);
  Tick({117, 117, 117, 117});
  Tick({127, 127, 127, 127});
  const QByteArray broker = "tarvix: broker 127.0.0.1:" + QByteArray::number(port);
  // The test calls the supervisor tick itself on each pass until the refusal has reached stderr.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    run_->SupervisorTick();
    return output_->Err().contains(broker + " cannot be reached: Connection refused\n");
  }));
  EXPECT_TRUE(output_->Out().contains("  broker: 2 rows waiting")) << output_->Out().toStdString();
  run_->Finish(0);
  EXPECT_EQ(status_, 0) << "the recording is complete whatever the broker";
  // All of stderr is compared, so the refusal may appear only once however often the publisher
  // retries, followed by the count of the two unsent rows.
  EXPECT_EQ(output_->Err(), broker + " cannot be reached: Connection refused\n" + broker +
                                ": 2 messages could not be sent\n");
  EXPECT_EQ(test_support::DataFileLines(plan_.path).mid(6), (QStringList{"1 10", "2 0"}));
}

// --measure publishes each frame's JSON object, whatever it prints, with the
// divider and the local time.
TEST_F(AppFixture, MeasuringPublishesEachFramesMeasurements) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.Port(), {kTopic});
  ASSERT_TRUE(subscriber.Subscribe());
  std::vector<std::uint8_t> codes;
  // Ten samples 50 counts above 127 in voltage, then ten 50 below, giving 20 samples a period.
  for (int i = 0; i < 400; ++i) codes.push_back(i % 20 < 10 ? 77 : 177);
  driver_->readStream = test_support::FramesOf(codes);
  CapturedOutput captured(work_.path(), false);
  std::optional<int> status;
  app::UnattendedMeasure run(app::MeasurePlan{2, 10, false}, 27200,
                             app::InstrumentSettings{"USB <-> Serial", 0}, captured.output);
  QObject::connect(&run, &app::UnattendedRun::finished, [&](int s) { status = s; });
  run.PublishTo(PublisherFor(broker.Port()));
  run.Start();
  ASSERT_TRUE(test_support::WaitUntil([&] { return status.has_value(); }));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(captured.Out().startsWith("frame,mean_V,")) << "CSV on stdout";
  // The run's end does not mean the subscriber has received everything, hence a wait of its own.
  ASSERT_TRUE(subscriber.WaitForMessages(kTopic, 2));
  // 50 counts are 50/51 of 0.5 V, 0.490196 V, and 4.90196 V through the divider. Twenty samples of
  // 0.3125 ms make 6.25 ms, or 160 Hz. The duty cycle is null because edges that always fall
  // between the same samples leave it uncertain.
  const std::string values =
      "\"mean_V\": 0, \"min_V\": -4.90196, \"max_V\": 4.90196, \"pp_V\": 9.80392, \"rms_V\": "
      "4.90196, \"freq_Hz\": 160, \"period_s\": 0.00625, \"duty_pct\": null, "
      "\"clipped\": false, \"divider\": 10, \"time\": \"";
  const std::vector<std::string> payloads = subscriber.Payloads(kTopic);
  ASSERT_EQ(payloads.size(), 2u);
  for (std::size_t frame = 1; frame <= 2; ++frame) {
    const std::string& payload = payloads[frame - 1];
    const std::string start = "{\"frame\": " + std::to_string(frame) + ", " + values;
    EXPECT_TRUE(payload.starts_with(start) && payload.ends_with("\"}")) << payload;
    // "2026-12-16T08:00:12+01:00"
    EXPECT_EQ(payload.size(), start.size() + 25 + 2) << payload;
  }
}

}  // namespace
