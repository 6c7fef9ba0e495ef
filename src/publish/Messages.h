#pragma once
// The texts --publish sends: a data-file row or a --measure frame as one JSON
// object, and the retained state on TOPIC/status.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace publish {

inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

// A row as the data file has it (its number and value), with the divider it
// was taken through and the local time it was taken:
// {"n": 12, "value": 43, "volts": 0.422, "divider": 1, "time": "2026-12-16T08:00:12+01:00"}
// The volts are the readout's, value x 2.5 / 255 x divider, to the millivolt.
std::string RowJson(std::int32_t n, std::int32_t value, std::int32_t divider,
                    std::string_view time);

// A --measure frame's JSON object (with at least one field), as --format json
// prints it, with the
// divider and the local time it was taken added after its own fields, as a
// row's message has them:
// {"frame": 1, "mean_V": 0.01, …, "clipped": false, "divider": 10, "time": "2026-12-16T08:00:12+01:00"}
std::string MeasurementsMessage(std::string_view frameJson, std::int32_t divider,
                                std::string_view time);

// A broken-down local time (with its tm_gmtoff) in ISO 8601 with the offset
// from UTC: "2026-12-16T08:00:12+01:00".
std::string IsoTimeText(const std::tm& local);

// `when` in the local time zone, as IsoTimeText writes it.
std::string LocalTimeText(std::chrono::system_clock::time_point when);

}  // namespace publish
