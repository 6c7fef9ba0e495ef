#include "publish/Messages.h"

#include "measure/Measurements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

TEST(RowJson, HoldsTheRowItsVoltsTheDividerAndTheTime) {
  struct Case {
    std::int32_t n;
    std::int32_t value;
    std::int32_t divider;
    std::string volts;
  };
  // One count is 2.5 V / 255 at 1:1; the volts round to the millivolt.
  const std::vector<Case> cases = {
      {12, 43, 1, "0.422"},    {1, 0, 1, "0"},
      {2, 1, 1, "0.01"},       {3, -1, 10, "-0.098"},
      {4, 127, 1, "1.245"},    {5, -128, 1, "-1.255"},
      {6, 127, 100, "124.51"}, {7, -128, 100, "-125.49"},
      {8, 51, 1, "0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(publish::RowJson(c.n, c.value, c.divider, "2026-12-16T08:00:12+01:00"),
              "{\"n\": " + std::to_string(c.n) + ", \"value\": " + std::to_string(c.value) +
                  ", \"volts\": " + c.volts + ", \"divider\": " + std::to_string(c.divider) +
                  ", \"time\": \"2026-12-16T08:00:12+01:00\"}")
        << c.value << " at " << c.divider;
  }
}

// A frame's message is what --format json prints, then the same divider and
// time fields as a row's message, for frames with and without a frequency.
TEST(MeasurementsMessage, TheFramesObjectThenItsDividerAndTime) {
  const std::string time = "2026-12-16T08:00:12+01:00";
  measure::Measurements square;
  square.meanVolts = 0.25;
  square.maxVolts = 0.5;
  square.peakToPeakVolts = 0.5;
  square.rmsVolts = 0.353553;
  square.frequencyHz = 100;
  square.periodSeconds = 0.01;
  square.dutyPercent = 50;
  const measure::Measurements flat;
  struct Case {
    std::uint64_t frame;
    measure::Measurements values;
    std::int32_t divider;
  };
  for (const Case& c : {Case{1, square, 1}, Case{2, flat, 100}, Case{3, square, 10}}) {
    const std::string printed = measure::MeasurementsJson(c.frame, c.values);
    const std::string message = publish::MeasurementsMessage(printed, c.divider, time);
    const std::string added =
        ", \"divider\": " + std::to_string(c.divider) + ", \"time\": \"" + time + "\"}";
    ASSERT_TRUE(message.ends_with(added)) << message;
    EXPECT_EQ(message.substr(0, message.size() - added.size()) + "}", printed);
  }
}

TEST(IsoTimeText, TheLocalTimeWithItsOffsetFromUtc) {
  struct Case {
    long offsetSeconds;
    std::string text;
  };
  const std::vector<Case> cases = {
      {3600, "2026-12-16T08:00:12+01:00"},   {0, "2026-12-16T08:00:12+00:00"},
      {-12600, "2026-12-16T08:00:12-03:30"}, {20700, "2026-12-16T08:00:12+05:45"},
      {-36000, "2026-12-16T08:00:12-10:00"},
  };
  for (const Case& c : cases) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 16;
    local.tm_hour = 8;
    local.tm_min = 0;
    local.tm_sec = 12;
    local.tm_gmtoff = c.offsetSeconds;
    EXPECT_EQ(publish::IsoTimeText(local), c.text);
  }
}

// The clock's time in the zone TZ names: the same instant, two offsets.
TEST(IsoTimeText, LocalTimeTextFollowsTheTimeZone) {
  const char* previous = std::getenv("TZ");
  const std::string kept = previous ? previous : "";
  const auto instant =
      std::chrono::system_clock::from_time_t(1797405612);  // 2026-12-16 07:20:12 UTC
  const std::vector<std::pair<std::string, std::string>> zones = {
      {"CET-1", "2026-12-16T08:20:12+01:00"},
      {"UTC0", "2026-12-16T07:20:12+00:00"},
      {"<-0330>3:30", "2026-12-16T03:50:12-03:30"},
  };
  for (const auto& [zone, text] : zones) {
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
    EXPECT_EQ(publish::LocalTimeText(instant), text) << zone;
  }
  if (previous) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
