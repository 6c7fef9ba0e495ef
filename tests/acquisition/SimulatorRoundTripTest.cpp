#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "acquisition/AdcFrames.h"
#include "device/D2XXUnit.h"
#include "device/SimulatedInstrument.h"

namespace {

// The clock pattern played into the simulated converter and read back must
// decode to exactly the codes the converter produced, at any time base.
TEST(SimulatorRoundTrip, AcquireSamplesYieldsTheGeneratedCodes) {
  for (std::int32_t baud : {27200, 2720}) {
    ftd2xx::SimulatorOptions options;
    options.paced = false;
    auto owned = std::make_unique<ftd2xx::SimulatedInstrument>(options);
    ftd2xx::SimulatedInstrument& instrument = *owned;
    ftd2xx::InstallDriver(std::move(owned));
    std::memset(d2xx::OutBuffer, 0, sizeof d2xx::OutBuffer);
    acquisition::FillClockPattern();
    acquisition::ZeroAdjust = 0;
    ASSERT_EQ(d2xx::OpenDeviceByDescription("USB <-> Serial"), FT_OK);
    d2xx::SetDeviceBitMode(0x14, 1);
    d2xx::SetTimeBase(baud);

    for (int cycle = 0; cycle < 3; ++cycle) {
      acquisition::AcquireSamples();
      const auto codes = instrument.LastWriteCodes();
      ASSERT_EQ(codes.size(), 942u);
      // A read that starts after the first clock pulse cuts the first frame.
      const std::size_t first = instrument.LastReadStart() > 2 ? 1 : 0;
      const std::size_t stored = 941 - first;
      for (std::size_t i = 0; i < stored; ++i) {
        ASSERT_EQ(acquisition::Samples[i], codes[first + i])
            << "baud " << baud << " cycle " << cycle << " sample " << i;
      }
      for (std::size_t i = stored; i < 641; ++i) ASSERT_EQ(acquisition::Samples[i], 0);
    }
    d2xx::CloseDevice();
  }
  ftd2xx::InstallDriver(nullptr);
}

}  // namespace
