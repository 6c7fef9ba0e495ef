#include "ui/FormLook.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

// The program's icon is drawn from its scalable picture at the size asked
// for, at any pixel ratio, not enlarged from the 64-pixel one.
TEST(ProgramIconTest, IsDrawnAtAnySize) {
  const QIcon icon = ui::ProgramIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
  EXPECT_EQ(icon.pixmap(QSize(64, 64), 2.0).size(), QSize(128, 128));
  // The drawing itself: the screen's yellow trace near the middle.
  const QImage big = icon.pixmap(QSize(256, 256)).toImage();
  int yellow = 0;
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x) {
      const QColor c = big.pixelColor(x, y);
      yellow += c.red() > 200 && c.green() > 180 && c.blue() < 120;
    }
  EXPECT_GT(yellow, 4 * 64) << "a trace some 2 pixels wide over 128 pixels";
}

// Where Qt cannot draw the scalable picture (its SVG engine missing, or the
// picture unreadable) the fixed one stands in.
TEST(ProgramIconTest, FallsBackToTheFixedPictureWhenTheScalableOneCannotBeDrawn) {
  ui::RegisterAssets();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString broken = dir.filePath("broken.svg");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  file.close();
  for (const QString& scalable : {broken, dir.filePath("missing.svg")}) {
    const QIcon icon = ui::IconOrFallback(scalable, ":/tarvix.png");
    ASSERT_FALSE(icon.isNull()) << scalable.toStdString();
    EXPECT_EQ(icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(":/tarvix.png").convertToFormat(QImage::Format_ARGB32))
        << scalable.toStdString();
  }
}

}  // namespace
