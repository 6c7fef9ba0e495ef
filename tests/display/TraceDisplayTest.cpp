/*
 * Draws traces into a view and compares the pixels of its back buffer, of the panel that shows it
 * and of saved files with a grid of known colours. A test fills the points, sets PointCount and
 * calls RenderTrace; the back buffer is composed when it is next asked for, so it is fetched again
 * after a new frame. One fixture loads that grid from a temporary folder, a second extends it to
 * compare in device pixels, and a third starts without a grid to test loading one. Failures are
 * checked by the exact text of the exception raised.
 */
#include "display/TraceDisplay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <climits>

#include "acquisition/TracePoints.h"
#include "display/TraceGeometry.h"
#include "files/OutputFile.h"
#include "ui/ErrorBox.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

// qRgb sets full alpha, as QImage::pixel does for an RGB32 image, so these compare directly with
// the pixels read back.
constexpr QRgb kYellow = qRgb(255, 255, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// A grid in colours the trace and the label never use: dark green with a
// grey line every 20 pixels, so a pixel tells which layer drew it.
QImage TestGrid(int width = display::TraceView::kWidth, int height = display::TraceView::kHeight) {
  QImage grid(width, height, QImage::Format_RGB32);
  grid.fill(qRgb(0, 64, 0));
  for (int y = 0; y < height; y += 20)
    for (int x = 0; x < width; ++x) grid.setPixel(x, y, qRgb(128, 128, 128));
  return grid;
}

// The message of the error `action` raises; empty when it raises none.
template <typename Action>
QString RaisedMessage(Action&& action) {
  // Only exceptions derived from std::exception are turned into text; anything else passes through
  // and fails the test. Because an empty result means that nothing was raised, callers compare
  // with the full expected message.
  try {
    action();
  } catch (const std::exception& error) {
    return QString::fromStdString(error.what());
  }
  return {};
}

// Fills the trace from the start and sets PointCount to the number given, so an empty list means
// no trace. Entries beyond that keep what an earlier call left there. The array's capacity is not
// checked here.
void SetPoints(display::TraceView& view, std::initializer_list<acquisition::TracePoint> points) {
  int i = 0;
  for (const auto& p : points) view.Trace().Points[i++] = p;
  view.Trace().PointCount = i;
}

class TraceDisplayTest : public ::testing::Test {
 protected:
  // The grid goes through a real BMP file and LoadGrid, while grid_ keeps the pixels in memory as
  // the reference for later comparisons.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    gridPath_ = dir_.filePath("grid.bmp");
    grid_ = TestGrid();
    ASSERT_TRUE(grid_.save(gridPath_, "BMP"));
    view_.LoadGrid({gridPath_});
  }

  // The leading :: is needed: inside the class the plain name finds this member, which hides the
  // free function.
  void SetPoints(std::initializer_list<acquisition::TracePoint> points) { ::SetPoints(view_, points); }

  // Pixels of the back buffer that differ from the grid.
  int ChangedPixels() const {
    // Asking for the back buffer composes the latest frame, so the count is current even straight
    // after RenderTrace. The buffer must be no larger than grid_, as both are read at the same
    // coordinates.
    const QImage& frame = view_.BackBuffer();
    int changed = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) changed += frame.pixel(x, y) != grid_.pixel(x, y);
    return changed;
  }

  QTemporaryDir dir_;
  QString gridPath_;
  QImage grid_;
  display::TraceView view_;
  // The panel is built from a reference to view_, so it has to be declared after it; that also
  // destroys the panel first.
  display::TracePanel panel_{view_};
};

TEST_F(TraceDisplayTest, BackBufferTakesTheGridsSizeAndContentBeforeTheFirstFrame) {
  const QImage& frame = view_.BackBuffer();
  EXPECT_EQ(frame.size(), grid_.size());
  EXPECT_EQ(frame.format(), QImage::Format_RGB32);
  EXPECT_EQ(frame, grid_);
}

TEST_F(TraceDisplayTest, ScopeTraceIsYellowAtItsPointsAndNowhereElse) {
  // A scope frame: point i-1 is (i + 11, 20 + sample), samples in a ramp.
  for (int i = 1; i <= 320; ++i) view_.Trace().Points[i - 1] = {i + 11, 20 + (i * 3) % 256};
  view_.Trace().PointCount = 320;
  view_.RenderTrace(false);

  const QImage& frame = view_.BackBuffer();
  // The last point is left out because a line is drawn up to its final pixel but not including it.
  for (int i = 0; i < 319; ++i) {
    const auto p = view_.Trace().Points[i];
    EXPECT_EQ(frame.pixel(p.x, p.y), kYellow) << "point " << i;
  }
  // Every pixel that changed is yellow, and no column outside 12..331 changed.
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (frame.pixel(x, y) == grid_.pixel(x, y)) continue;
      ASSERT_EQ(frame.pixel(x, y), kYellow) << x << "," << y;
      ASSERT_TRUE(x >= 12 && x <= 331) << x << "," << y;
    }
  }
}

TEST_F(TraceDisplayTest, EntriesFromPointCountOnAreNotDrawn) {
  SetPoints({{20, 50}, {60, 50}});
  // If this entry were drawn, its segment from (60, 50) down to (60, 250) would colour (60, 150),
  // the pixel checked below.
  view_.Trace().Points[2] = {60, 250};  // beyond PointCount: must stay undrawn
  view_.RenderTrace(false);
  EXPECT_EQ(view_.BackBuffer().pixel(40, 50), kYellow);
  EXPECT_NE(view_.BackBuffer().pixel(60, 150), kYellow);
}

TEST_F(TraceDisplayTest, FewerThanTwoPointsDrawTheGridAlone) {
  for (int count : {0, 1}) {
    // Both entries hold real points, so a renderer that ignored PointCount would draw a visible
    // diagonal.
    view_.Trace().Points[0] = {100, 100};
    view_.Trace().Points[1] = {200, 200};
    view_.Trace().PointCount = count;
    view_.RenderTrace(false);
    EXPECT_EQ(ChangedPixels(), 0) << "PointCount " << count;
  }
}

TEST_F(TraceDisplayTest, EachFrameWipesThePreviousTrace) {
  SetPoints({{20, 50}, {200, 50}});
  view_.RenderTrace(false);
  // The second trace lies on other rows, so yellow left on row 50 could only come from the first
  // frame.
  SetPoints({{20, 150}, {200, 150}});
  view_.RenderTrace(false);
  EXPECT_NE(view_.BackBuffer().pixel(100, 50), kYellow);
  EXPECT_EQ(view_.BackBuffer().pixel(100, 150), kYellow);
}

TEST_F(TraceDisplayTest, RecordingLabelIsRedOnBlackAtItsCornerOnlyWhileRecording) {
  view_.RenderTrace(true);
  const QImage& frame = view_.BackBuffer();
  // The box starts at (260, 2): its corner is black, the pixels above and to
  // the left are the grid's.
  EXPECT_EQ(frame.pixel(260, 2), kBlack);
  EXPECT_EQ(frame.pixel(259, 2), grid_.pixel(259, 2));
  EXPECT_EQ(frame.pixel(260, 1), grid_.pixel(260, 1));
  int red = 0, other = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      if (frame.pixel(x, y) == grid_.pixel(x, y)) continue;
      const QRgb pixel = frame.pixel(x, y);
      if (pixel == kRed) ++red;
      // Counting every colour except red and black shows that the letters have no smoothed edges.
      if (pixel != kRed && pixel != kBlack) ++other;
      ASSERT_TRUE(x >= 260 && y >= 2 && y < 40) << x << "," << y;
    }
  }
  EXPECT_GT(red, 20);  // nine letters' worth of strokes
  EXPECT_EQ(other, 0);

  view_.RenderTrace(false);
  // The count fetches the buffer again, so it sees the frame without the label.
  EXPECT_EQ(ChangedPixels(), 0);
}

TEST_F(TraceDisplayTest, LabelIsDrawnOverTheTrace) {
  // The trace runs along row 5 from x = 250 into the label's box, which starts at x = 260. It must
  // show at 255 and be covered at 262.
  SetPoints({{250, 5}, {330, 5}});
  view_.RenderTrace(true);
  EXPECT_EQ(view_.BackBuffer().pixel(255, 5), kYellow);
  EXPECT_NE(view_.BackBuffer().pixel(262, 5), kYellow);
}

TEST_F(TraceDisplayTest, SegmentsLeavingThePictureAreClipped) {
  // A horizontal segment running far off the right edge, then one to an
  // extreme corner: both clipped, nothing wraps round to other rows.
  SetPoints({{10, 100}, {100000, 100}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}});
  view_.RenderTrace(false);
  const QImage& frame = view_.BackBuffer();
  for (int x = 10; x < frame.width(); ++x) ASSERT_EQ(frame.pixel(x, 100), kYellow) << x;

  // The diagonal enters at (0, 0) and leaves through the bottom at (302, 302), since the picture
  // is 344 wide but only 303 high.
  SetPoints({{-50, -50}, {400, 400}});
  view_.RenderTrace(false);
  const QImage& diagonal = view_.BackBuffer();  // composed when asked for
  EXPECT_EQ(diagonal.pixel(0, 0), kYellow);
  EXPECT_EQ(diagonal.pixel(150, 150), kYellow);
  EXPECT_EQ(diagonal.pixel(302, 302), kYellow);
  EXPECT_EQ(ChangedPixels(), frame.height());  // one pixel per row of the diagonal
}

TEST_F(TraceDisplayTest, PanelShowsItsPlainFaceUntilTheFirstFrameThenTheBackBuffer) {
  SetPoints({{20, 50}, {200, 50}});
  // Grabbing paints the panel without showing it on a screen. Row 100 is one of the grid's grey
  // lines, so (100, 100) tells whether the grid is already visible.
  const QImage before = panel_.grab().toImage();
  EXPECT_NE(before.pixel(100, 100), grid_.pixel(100, 100));
  view_.RenderTrace(false);
  const QImage after = panel_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(after.pixel(100, 50), kYellow);
  EXPECT_EQ(after.pixel(100, 100), grid_.pixel(100, 100));
}

// --- Larger than the grid picture ---

// Columns of `picture` within `area` that hold a yellow pixel.
int YellowColumns(const QImage& picture, QRect area) {
  // Each column counts once however many yellow pixels it holds, because the inner loop stops at
  // the first. QRect's right and bottom are inclusive, hence the <= in both loops.
  int columns = 0;
  for (int x = area.left(); x <= area.right(); ++x) {
    bool yellow = false;
    for (int y = area.top(); y <= area.bottom() && !yellow; ++y) {
      yellow = picture.pixel(x, y) == kYellow;
    }
    columns += yellow;
  }
  return columns;
}

// A scope trace's 320 points at mid-screen.
void SetScopeTrace(display::TraceView& view, int y) {
  // The x positions run from 12 to 331, one column per sample in the back buffer's own
  // coordinates; the panel scales them to its size.
  for (int i = 0; i < 320; ++i) view.Trace().Points[i] = {12 + i, y};
  view.Trace().PointCount = 320;
}

TEST_F(TraceDisplayTest, ALargerPanelDrawsTheGraticuleAndTheTraceAtItsSize) {
  // The sizes cover growth in both directions at different proportions, and growth in width alone.
  for (const QSize size : {QSize(839, 617), QSize(500, 400), QSize(1200, 303)}) {
    panel_.resize(size);
    SetScopeTrace(view_, 148);
    view_.RenderTrace(true);
    const QImage shown = panel_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), size * panel_.devicePixelRatio());
    const QRect graticule = display::Graticule(size);
    EXPECT_EQ(graticule.left(), 11);
    EXPECT_EQ(graticule.top(), 20);
    // QRect::right() is the last column inside, so a panel 839 wide has its graticule end at 825,
    // which makes it 815 columns wide.
    EXPECT_EQ(graticule.right() + 14, size.width());
    // The 320 points span the ten divisions, the trace one pixel high.
    EXPECT_GE(YellowColumns(shown, shown.rect()), graticule.width() - 2) << size.width();
    // PlacePoint maps back buffer coordinates into the graticule. The result is fractional, so the
    // check below accepts the row on either side of the rounded one.
    const int middle = qRound(display::PlacePoint({100, 148}, graticule).y());
    int yellowRows = 0;
    for (int y = 0; y < shown.height(); ++y) {
      yellowRows += shown.pixel(size.width() / 3, y) == kYellow;
    }
    // Exactly one row in this column means the line was neither thickened nor smoothed when the
    // panel grew.
    EXPECT_EQ(yellowRows, 1);
    EXPECT_TRUE(shown.pixel(size.width() / 3, middle - 1) == kYellow ||
                shown.pixel(size.width() / 3, middle) == kYellow ||
                shown.pixel(size.width() / 3, middle + 1) == kYellow)
        << size.width();
    // The graticule is drawn, not the picture stretched: its border one pixel
    // wide at the edges, in the grid's border colour.
    const int lowest = graticule.top() + graticule.height();
    EXPECT_EQ(shown.pixel(graticule.left(), 100), qRgb(112, 160, 112));
    EXPECT_EQ(shown.pixel(graticule.left() + 1, 100), kBlack);
    EXPECT_EQ(shown.pixel(200, lowest), qRgb(112, 160, 112));
    EXPECT_EQ(shown.pixel(200, lowest + 1), kBlack);
    // The label stands as far from the right-hand edge as on the picture.
    int red = 0;
    // On the 344-pixel picture the label starts at 260, which is 84 from the right edge; on a
    // panel 839 wide it therefore starts at 755.
    for (int x = size.width() - 84; x < size.width(); ++x)
      for (int y = 2; y < 16; ++y) red += shown.pixel(x, y) == kRed;
    EXPECT_GT(red, 20) << size.width();
  }
}

TEST_F(TraceDisplayTest, APictureOfThePanelHasItsSizeAndItsCaptionBelowTheGraticule) {
  SetScopeTrace(view_, 148);
  view_.RenderTrace(false);
  // At its initial size, and without a caption, the panel's picture must match the back buffer
  // pixel for pixel.
  const QImage plain = panel_.Picture();
  EXPECT_EQ(plain.convertToFormat(QImage::Format_RGB32), view_.BackBuffer());
  panel_.resize(700, 500);
  const QImage captioned = panel_.Picture("10ms/DIV  0,3 V/DIV  16/12/2026 21:00");
  ASSERT_EQ(captioned.size(), QSize(700, 500));
  int light = 0;
  for (int y = 500 - 27; y < 500; ++y)
    for (int x = 0; x < 350; ++x) light += qGray(captioned.pixel(x, y)) > 128;
  EXPECT_GT(light, 50);
  // Above the caption, the panel as it shows.
  EXPECT_EQ(captioned.copy(0, 0, 700, 470), panel_.Picture().copy(0, 0, 700, 470));
}

// --- Saving ---

TEST_F(TraceDisplayTest, SavedPictureIsA24BitBmpOfTheLastFrame) {
  SetPoints({{20, 50}, {200, 120}});
  view_.RenderTrace(true);
  const QString path = dir_.filePath("image.bmp");
  view_.SaveBackBuffer(path);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // A BMP starts with a 14-byte file header and a 40-byte information header. The readers below
  // don't check bounds, so a shorter file must stop the test here.
  ASSERT_GE(bytes.size(), 54);
  auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
  auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  EXPECT_EQ(u32(14), 40u);  // information header size
  EXPECT_EQ(u32(18), static_cast<quint32>(grid_.width()));
  // A positive height means that the rows are stored from the bottom up, the usual order for a
  // BMP.
  EXPECT_EQ(u32(22), static_cast<quint32>(grid_.height()));
  EXPECT_EQ(u16(28), 24);  // bits per pixel
  EXPECT_EQ(u32(30), 0u);  // uncompressed

  QImage saved(path, "BMP");
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), view_.BackBuffer());
}

TEST_F(TraceDisplayTest, SavingReplacesAnExistingFile) {
  const QString path = dir_.filePath("image.bmp");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // None of the old bytes form a bitmap, so the file can load below only if the save overwrote
    // its start.
    old.write(QByteArray(2000000, 'x'));  // longer than the picture
  }
  view_.RenderTrace(false);
  view_.SaveBackBuffer(path);
  EXPECT_EQ(QImage(path, "BMP").convertToFormat(QImage::Format_RGB32), view_.BackBuffer());
}

TEST_F(TraceDisplayTest, UncreatableFileRaisesCannotCreateWithFullPathAndReason) {
  const QString path = dir_.filePath("missing-folder/image.bmp");
  // The deep copy keeps the pixels from before the failed save, so the last check shows that the
  // failure left the picture alone.
  const QImage before = view_.BackBuffer().copy();
  EXPECT_EQ(RaisedMessage([&] { view_.SaveBackBuffer(path); }),
            QStringLiteral("Cannot create file \"%1\". No such file or directory").arg(path));
  EXPECT_EQ(view_.BackBuffer(), before);
}

// A picture saved over a file that another writer holds (a recording's data
// file) is refused with the locked file's I/O error, and the file is left as
// it was.
TEST_F(TraceDisplayTest, AFileAnotherWriterHoldsIsRefusedAndLeftAsItWas) {
  const QString path = dir_.filePath("data.txt");
  // The file is opened through the program's own writer and stays open across the save, so the
  // save meets a file that is in use.
  const files::OutputFile holder = files::OpenForWriting(QFile::encodeName(path).constData());
  ASSERT_GE(holder.fd, 0);
  // These bytes are written before the save is tried, so a save that emptied the file before being
  // refused would be noticed.
  ASSERT_EQ(::write(holder.fd, "1 5\r\n", 5), 5);
  view_.RenderTrace(false);
  EXPECT_EQ(RaisedMessage([&] { view_.SaveBackBuffer(path); }), "I/O error 32");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "1 5\r\n");
  ::close(holder.fd);
}

TEST_F(TraceDisplayTest, RelativeSaveNameIsReportedWithItsFullPath) {
  const QString previous = QDir::currentPath();
  // The current folder belongs to the whole process. RaisedMessage catches the expected exception,
  // so the line that restores the folder is still reached, and it comes before the check.
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  const QString message = RaisedMessage([this] { view_.SaveBackBuffer("nowhere/image.bmp"); });
  QDir::setCurrent(previous);
  EXPECT_EQ(message, QStringLiteral("Cannot create file \"%1\". No such file or directory")
                         .arg(QDir(dir_.path()).absoluteFilePath("nowhere/image.bmp")));
}

// --- At the screen's resolution ---

// The panel on a screen of the device pixel ratio the run asks for with
// QT_SCALE_FACTOR: 1 in the plain run, 2 in ctest's test_display_scaled.
class TracePanelAtScreenResolution : public TraceDisplayTest {
 protected:
  void SetUp() override {
    TraceDisplayTest::SetUp();
    ratio_ = qRound(panel_.devicePixelRatio());
    // The ratio really in effect must equal the one requested, otherwise the tests would pass
    // without trying the scaled case. With the variable unset, 1 is expected.
    ASSERT_EQ(panel_.devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
  }

  // What the panel shows, in device pixels.
  QImage Shown() {
    const QImage shown = panel_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // This uses EXPECT because the ASSERT macros return without a value and can't be used in a
    // function that returns an image.
    EXPECT_EQ(shown.size(), panel_.size() * ratio_);
    return shown;
  }

  static int YellowIn(const QImage& picture, QRect area) {
    int yellow = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) yellow += picture.pixel(x, y) == kYellow;
    return yellow;
  }

  int ratio_ = 1;
};

TEST_F(TracePanelAtScreenResolution, TheTraceIsOneDevicePixelWide) {
  // One horizontal and one vertical stretch, so that the width of the line can be measured in both
  // directions.
  SetPoints({{20, 50}, {200, 50}, {200, 150}});
  view_.RenderTrace(false);
  const QImage shown = Shown();
  const int r = ratio_;
  // A column across the horizontal stretch, a row across the vertical one.
  EXPECT_EQ(YellowIn(shown, QRect(100 * r, 0, 1, shown.height())), 1);
  EXPECT_EQ(YellowIn(shown, QRect(0, 100 * r, shown.width(), 1)), 1);
  // Each within the device pixels of the trace area's pixel it passes through.
  EXPECT_EQ(YellowIn(shown, QRect(100 * r, 50 * r, 1, r)), 1);
  EXPECT_EQ(YellowIn(shown, QRect(200 * r, 100 * r, r, 1)), 1);
}

TEST_F(TracePanelAtScreenResolution, TheGridIsScaledWithoutSmoothing) {
  SetPoints({});
  view_.RenderTrace(false);
  const QImage shown = Shown();
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      ASSERT_EQ(shown.pixel(x, y), grid_.pixel(x / ratio_, y / ratio_)) << x << "," << y;
}

TEST_F(TracePanelAtScreenResolution, TheLabelIsDrawnAtTheScreensResolution) {
  SetPoints({{20, 150}, {200, 150}});
  view_.RenderTrace(true);
  const QImage shown = Shown();
  const int r = ratio_;
  EXPECT_EQ(shown.pixel(260 * r, 2 * r), kBlack) << "the box's corner";
  EXPECT_EQ(shown.pixel(260 * r - 1, 2 * r), grid_.pixel(259, 2));
  const QRect label(260 * r, 2 * r, 80 * r, 14 * r);
  int red = 0;
  for (int y = label.top(); y <= label.bottom(); ++y)
    for (int x = label.left(); x <= label.right(); ++x) red += shown.pixel(x, y) == kRed;
  EXPECT_GT(red, 20 * r);
  const QImage& frame = view_.BackBuffer();
  if (r == 1) {
    EXPECT_EQ(shown, frame) << "at a ratio of 1 the panel shows the back buffer as it is";
  } else {
    // Plain enlargement repeats each pixel. If the label on the panel equalled this copy, it would
    // have been stretched from the back buffer and not drawn at the finer resolution.
    const QImage enlarged =
        frame.scaled(frame.size() * r, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_NE(shown.copy(label), enlarged.copy(label)) << "drawn anew, not enlarged";
  }
}

TEST_F(TracePanelAtScreenResolution, EachNewFrameReachesTheScreen) {
  SetPoints({{20, 50}, {200, 50}});
  view_.RenderTrace(false);
  EXPECT_EQ(Shown().pixel(100 * ratio_, 50 * ratio_), kYellow);
  SetPoints({{20, 150}, {200, 150}});
  view_.RenderTrace(true);
  const QImage shown = Shown();
  // The whole band of device rows that held the first trace is searched, because the line may
  // occupy any one of them.
  EXPECT_EQ(YellowIn(shown, QRect(0, 50 * ratio_, shown.width(), ratio_)), 0);
  EXPECT_EQ(shown.pixel(100 * ratio_, 150 * ratio_), kYellow);
  EXPECT_EQ(shown.pixel(260 * ratio_, 2 * ratio_), kBlack) << "the label came with it";
}

// A saved picture is the trace area's own pixels whatever the screen.
TEST_F(TracePanelAtScreenResolution, ASavedPictureIsTheBackBufferAtOnePixelPerPixel) {
  SetPoints({{20, 50}, {200, 50}});
  view_.RenderTrace(false);
  // The panel is painted first, so that any effect of drawing at the screen's ratio on the back
  // buffer would show up in the saved files.
  Shown();
  const QString bmp = dir_.filePath("image.bmp");
  const QString png = dir_.filePath("image.png");
  view_.SaveBackBuffer(bmp);
  view_.SaveBackBuffer(png);
  for (const QString& path : {bmp, png}) {
    const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved.size(), QSize(344, 303)) << path.toStdString();
    EXPECT_EQ(saved, view_.BackBuffer()) << path.toStdString();
  }
  // The line from x 20 up to its last point, one pixel high.
  EXPECT_EQ(ChangedPixels(), 180);
  for (int x = 20; x < 200; ++x) EXPECT_EQ(view_.BackBuffer().pixel(x, 50), kYellow) << x;
}

// --- Loading the grid ---

class GridLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Checks the state that a view is left in when no grid could be loaded: full size and all black.
  // A failed ASSERT here ends only this helper, not the test that called it.
  void ExpectBlackPanelSizedBackBuffer() {
    const QImage& frame = view_.BackBuffer();
    ASSERT_EQ(frame.size(), QSize(344, 303));
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) ASSERT_EQ(frame.pixel(x, y), kBlack);
  }

  QTemporaryDir dir_;
  display::TraceView view_;
};

TEST_F(GridLoadingTest, MissingFileRaisesCannotOpenAndLeavesABlackPictureThatStillTakesTraces) {
  const QString path = dir_.filePath("grid.bmp");
  EXPECT_EQ(RaisedMessage([&] { view_.LoadGrid({path}); }),
            QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(path));
  ExpectBlackPanelSizedBackBuffer();

  // A failed load must leave the view usable, so a trace is drawn on the black picture straight
  // afterwards.
  SetPoints(view_, {{20, 50}, {200, 50}});
  view_.RenderTrace(false);
  EXPECT_EQ(view_.BackBuffer().pixel(100, 50), kYellow);
}

TEST_F(GridLoadingTest, UnreadableBitmapsRaiseNotValid) {
  struct Case {
    const char* name;
    QByteArray content;
  };
  // The truncated header is given an explicit length of 6 because it contains zero bytes; built
  // from the text alone, it would end at the first of them, after 3 bytes.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"text", QByteArray("this is not a picture")},
      {"truncated header", QByteArray("BM\x36\x00\x00\x00", 6)},
  };
  for (const Case& c : cases) {
    const QString path = dir_.filePath("grid.bmp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    // Closing writes out what QFile still buffers, so LoadGrid reads the complete content.
    file.close();
    EXPECT_EQ(RaisedMessage([&] { view_.LoadGrid({path}); }),
              QStringLiteral("Bitmap image is not valid"))
        << c.name;
    // Checked after every case, since the same view is reused and each failed load must leave it
    // black.
    ExpectBlackPanelSizedBackBuffer();
  }
}

TEST_F(GridLoadingTest, PictureInAnotherFormatIsNotAValidBitmap) {
  const QString path = dir_.filePath("grid.bmp");
  // The name ends in .bmp but the content is a valid PNG, so the load has to judge the content as
  // a BMP and not accept just any readable picture.
  ASSERT_TRUE(TestGrid().save(path, "PNG"));
  EXPECT_EQ(RaisedMessage([&] { view_.LoadGrid({path}); }),
            QStringLiteral("Bitmap image is not valid"));
}

TEST_F(GridLoadingTest, GridOfAnotherSizeSetsTheBackBuffersSizeAndClipsTheTrace) {
  const QString path = dir_.filePath("grid.bmp");
  const QImage small = TestGrid(200, 100);
  ASSERT_TRUE(small.save(path, "BMP"));
  view_.LoadGrid({path});
  EXPECT_EQ(view_.BackBuffer().size(), QSize(200, 100));
  // The second point lies outside the 200x100 picture in both directions. The trace must be cut
  // off there and must not enlarge the buffer.
  SetPoints(view_, {{12, 20}, {331, 275}});
  view_.RenderTrace(false);  // runs off the picture: clipped
  EXPECT_EQ(view_.BackBuffer().size(), QSize(200, 100));
}

TEST_F(GridLoadingTest, FirstExistingCandidateIsLoaded) {
  // Saving an image doesn't create folders, so this one has to exist first. The first candidate is
  // deliberately never written, which makes the load move on to the second.
  QDir(dir_.path()).mkdir("exe");
  const QString fallback = dir_.filePath("exe/grid.bmp");
  const QImage grid = TestGrid();
  ASSERT_TRUE(grid.save(fallback, "BMP"));
  view_.LoadGrid({dir_.filePath("grid.bmp"), fallback});
  EXPECT_EQ(view_.BackBuffer(), grid);
}

TEST_F(GridLoadingTest, UnreadableFirstCandidateIsReportedNotSkipped) {
  // The working directory's file exists, so a fault in it is the user's to see.
  QDir(dir_.path()).mkdir("exe");
  const QString first = dir_.filePath("grid.bmp");
  QFile broken(first);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("garbage");
  // Without closing, the broken bytes could still sit in the buffer and the file would look empty
  // to LoadGrid.
  broken.close();
  ASSERT_TRUE(TestGrid().save(dir_.filePath("exe/grid.bmp"), "BMP"));
  EXPECT_EQ(RaisedMessage([&] {
              view_.LoadGrid({first, dir_.filePath("exe/grid.bmp")});
            }),
            QStringLiteral("Bitmap image is not valid"));
}

TEST_F(GridLoadingTest, GridIsLookedUpHereThenBesideTheExecutableThenWhereItIsInstalled) {
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  // The list depends on the current folder, so it is built while that is the temporary one and
  // kept for the checks made after the folder is restored.
  const QStringList candidates = display::GridFileCandidates();
  const QImage grid = TestGrid();
  // The relative name puts the file in the temporary folder, where the first candidate points.
  ASSERT_TRUE(grid.save("grid.bmp", "BMP"));
  view_.LoadGrid(display::GridFileCandidates());
  QDir::setCurrent(previous);

  ASSERT_EQ(candidates.size(), 3);
  EXPECT_EQ(candidates[0], QDir(dir_.path()).absoluteFilePath("grid.bmp"));
  const QDir executable(QCoreApplication::applicationDirPath());
  EXPECT_EQ(candidates[1], executable.absoluteFilePath("grid.bmp"));
  QDir prefix = executable;
  // One level up from the executable's folder: with the program in /usr/bin, the third candidate
  // lies below /usr/share.
  prefix.cdUp();
  EXPECT_EQ(candidates[2], prefix.absoluteFilePath("share/tarvix/grid.bmp"))
      << "the installed data folder, found from the executable";
  EXPECT_EQ(view_.BackBuffer(), grid);
}

}  // namespace
