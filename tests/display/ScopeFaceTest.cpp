/*
 * Resizes a face that holds three plain widgets and checks where each one lands: the panel and
 * strip keep fixed sizes while the trace area absorbs the rest.
 */
#include "display/ScopeFace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <vector>

namespace {

TEST(ScopeFace, TheTraceAreaTakesTheRoomThePanelAndStripLeaveAtTheirOwnSize) {
  display::ScopeFace face;
  // Declared after their parent, the children are destroyed before it, so the face never deletes a
  // widget that lives on the stack.
  QWidget trace(&face), panel(&face), strip(&face);
  face.Hold(&trace, &panel, &strip);
  face.show();
  struct Case {
    QSize face;
    QRect trace, panel, strip;
  };
  // At 1000x640 the trace gets 1000 - 161 = 839 columns and 640 - 60 = 580 rows.
  const std::vector<Case> cases = {
      {{505, 363}, {0, 0, 344, 303}, {344, 0, 161, 303}, {0, 303, 505, 60}},
      {{1000, 640}, {0, 0, 839, 580}, {839, 0, 161, 303}, {0, 580, 505, 60}},
      {{505, 700}, {0, 0, 344, 640}, {344, 0, 161, 303}, {0, 640, 505, 60}},
      {{1920, 363}, {0, 0, 1759, 303}, {1759, 0, 161, 303}, {0, 303, 505, 60}},
  };
  for (const Case& c : cases) {
    face.resize(c.face);
    QCoreApplication::processEvents();
    EXPECT_EQ(trace.geometry(), c.trace) << c.face.width() << "x" << c.face.height();
    EXPECT_EQ(panel.geometry(), c.panel) << c.face.width() << "x" << c.face.height();
    EXPECT_EQ(strip.geometry(), c.strip) << c.face.width() << "x" << c.face.height();
  }
  EXPECT_EQ(face.minimumSize(), QSize(505, 363));
}

}  // namespace
