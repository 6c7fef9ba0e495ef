#include "publish/Messages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "measure/Measurements.h"

namespace publish {

namespace {

// A row's value is 127 minus the mean sample: the same volts as that sample.
double RowVolts(std::int32_t value, std::int32_t divider) {
  return measure::SampleVolts(static_cast<std::uint8_t>(127 - value), divider);
}

}  // namespace

std::string RowJson(std::int32_t n, std::int32_t value, std::int32_t divider,
                    std::string_view time) {
  // In millivolts the reading is value x divider x 1000 / 102, never an exact
  // half (its numerator is even), so rounding the double finds the nearest.
  const double millivolts = std::round(RowVolts(value, divider) * 1000.0);
  return "{\"n\": " + std::to_string(n) + ", \"value\": " + std::to_string(value) +
         ", \"volts\": " + measure::NumberText(millivolts / 1000.0) +
         ", \"divider\": " + std::to_string(divider) + ", \"time\": \"" + std::string(time) + "\"}";
}

std::string MeasurementsMessage(std::string_view frameJson, std::int32_t divider,
                                std::string_view time) {
  // The fields go in before the object's closing brace.
  const std::string_view fields = frameJson.substr(0, frameJson.rfind('}'));
  return std::string(fields) + ", \"divider\": " + std::to_string(divider) + ", \"time\": \"" +
         std::string(time) + "\"}";
}

std::string IsoTimeText(const std::tm& local) {
  const long offsetMinutes = local.tm_gmtoff / 60;
  const long shown = std::labs(offsetMinutes);
  char text[96];  // room for any int fields, though a date needs 25
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offsetMinutes < 0 ? '-' : '+', shown / 60, shown % 60);
  return text;
}

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  return IsoTimeText(local);
}

}  // namespace publish
