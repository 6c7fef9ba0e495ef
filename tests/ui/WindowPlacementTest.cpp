#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A Raspberry Pi panel, a full-HD monitor, and a monitor to the right of
// another with a 32-pixel top bar.
const QRect kPanel(0, 0, 800, 480);
const QRect kMonitor(0, 0, 1920, 1080);
const QRect kRightMonitor(1920, 32, 1280, 992);

TEST(PlaceBeside, NextToTheOwnerWhereThereIsRoomElseOverItsTraceWithinTheScreen) {
  struct Case {
    const char* what;
    QSize frame;
    QRect owner;
    QRect available;
    QPoint place;
  };
  // The trace area of an owner at (x, y): below its 22-pixel menu bar.
  const auto trace = [](QRect owner) { return QRect(owner.x(), owner.y() + 22, 344, 303); };
  const std::vector<Case> cases = {
      {"to the right, tops level", {250, 300}, {707, 347, 505, 385}, kMonitor, {1220, 347}},
      {"to the right, pulled up to the bottom edge", {250, 300}, {0, 850, 505, 230}, kMonitor,
       {513, 780}},
      {"no room right: to the left", {250, 300}, {1400, 100, 505, 385}, kMonitor, {1142, 100}},
      {"no room either side: below", {250, 300}, {0, 0, 1910, 385}, kMonitor, {0, 393}},
      {"no room but above", {250, 300}, {0, 700, 1910, 380}, kMonitor, {0, 392}},
      {"the panel, owner at its left: to the right", {250, 300}, {0, 0, 505, 385}, kPanel,
       {513, 0}},
      {"the panel, owner centred: over the trace's left below the menu, on the screen",
       {250, 300}, {147, 47, 505, 385}, kPanel, {0, 77}},
      {"the panel, taller than the room below the trace's top", {250, 460}, {147, 47, 505, 385},
       kPanel, {0, 20}},
      {"a second monitor", {250, 300}, {2000, 100, 505, 385}, kRightMonitor, {2513, 100}},
  };
  for (const Case& c : cases) {
    const QPoint place = ui::PlaceBeside(c.frame, c.owner, trace(c.owner), c.available);
    EXPECT_EQ(place, c.place) << c.what;
    EXPECT_TRUE(c.available.contains(QRect(place, c.frame))) << c.what;
  }
}

TEST(KeepWithin, APlaceFromALargerMonitorIsPulledOntoTheScreen) {
  struct Case {
    const char* what;
    QRect frame;
    QRect available;
    QPoint place;
  };
  const std::vector<Case> cases = {
      {"inside: stays", {100, 50, 250, 300}, kPanel, {100, 50}},
      {"restored from a larger monitor", {1500, 900, 250, 300}, kPanel, {550, 180}},
      {"25 x 9 pixels showing", {775, 471, 250, 300}, kPanel, {550, 180}},
      {"above and left of the screen", {-100, -50, 250, 300}, kPanel, {0, 0}},
      {"larger than the screen: its corner and title bar inside", {100, 100, 1000, 600}, kPanel,
       {0, 0}},
      {"under a top bar", {1950, 0, 250, 300}, kRightMonitor, {1950, 32}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::KeepWithin(c.frame, c.available), c.place) << c.what;
  }
}

}  // namespace

namespace {

TEST(KeepFrameWithin, ASizeAndPlaceLeftAreBroughtBackWithinTheScreenNoSmallerThanTheLeast) {
  const QSize least(505, 385);
  struct Case {
    const char* what;
    QRect saved;
    QRect available;
    QRect restored;
  };
  const std::vector<Case> cases = {
      {"inside: stays", {100, 50, 1000, 700}, kMonitor, {100, 50, 1000, 700}},
      {"larger than the screen: the screen's size at its corner", {300, 200, 1920, 1200}, kPanel,
       {0, 0, 800, 480}},
      {"left on a monitor gone: pulled onto this one", {2500, 900, 1000, 700}, kMonitor,
       {920, 380, 1000, 700}},
      {"smaller than the face: the face's least size", {10, 10, 200, 100}, kMonitor,
       {10, 10, 505, 385}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::KeepFrameWithin(c.saved, least, c.available), c.restored) << c.what;
  }
}

}  // namespace
