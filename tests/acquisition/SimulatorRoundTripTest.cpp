#include <gtest/gtest.h>

#include "acquisition/AdcFrames.h"
#include "acquisition/ScopeMode.h"
#include "support/SimulatedSession.h"

namespace {

// The clock pattern played into the simulated converter and read back must
// decode to exactly the codes the converter produced, at any time base.
TEST(SimulatorRoundTrip, AcquireSamplesYieldsTheGeneratedCodes) {
  for (std::int32_t baud : {27200, 2720}) {
    SimulatedSession simulated(baud);
    acquisition::Samples samples{};
    for (int cycle = 0; cycle < 3; ++cycle) {
      // The read comes in 50 ms chunks; they must join up seamlessly.
      const auto outcome = acquisition::AcquireSamples(simulated.session, 0, samples);
      const auto codes = simulated.instrument->LastWriteCodes();
      ASSERT_EQ(codes.size(), 942u);
      // A read that starts after the first clock pulse cuts the first frame.
      const std::size_t first = simulated.instrument->LastReadStart() > 2 ? 1 : 0;
      const std::size_t stored = 941 - first;
      ASSERT_EQ(outcome.decodedCount, stored);
      for (std::size_t i = 0; i < stored; ++i) {
        ASSERT_EQ(samples[i], codes[first + i])
            << "baud " << baud << " cycle " << cycle << " sample " << i;
      }
      for (std::size_t i = stored; i < 641; ++i) ASSERT_EQ(samples[i], 0);
    }
  }
}

// A recorder cycle plays eight frames into the converter at every time base,
// whatever the read's offset into them, and stores the codes of the frames
// it read whole: Samples[2] to Samples[5] are the converter's.
TEST(SimulatorRoundTrip, ARecorderCycleYieldsTheCodesItAverages) {
  for (const acquisition::TimeBase& timeBase : acquisition::kTimeBases) {
    SimulatedSession simulated(timeBase.baudRate);
    acquisition::Samples samples{};
    for (int cycle = 0; cycle < 12; ++cycle) {
      const auto outcome = acquisition::AcquireSamples(simulated.session, 0, samples, {},
                                                       acquisition::CycleLength::kRecorder);
      const auto codes = simulated.instrument->LastWriteCodes();
      ASSERT_EQ(codes.size(), 8u) << "only the recorder's frames are played";
      const std::size_t first = simulated.instrument->LastReadStart() > 2 ? 1 : 0;
      ASSERT_EQ(outcome.decodedCount, 7 - first);
      for (std::size_t i = 0; i < acquisition::kRecorderSamplesNeeded; ++i) {
        ASSERT_EQ(samples[i], codes[first + i]) << timeBase.caption << " sample " << i;
      }
    }
  }
}

}  // namespace
