#include "ui/AboutBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "support/RecordingDialogs.h"

namespace {

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.show(); }

  void Press(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&box_, &press);
  }

  test_support::RecordingDialogs dialogs_;
  ui::AboutBox box_{dialogs_};
};

TEST_F(AboutBoxTest, EscapeKeepsItOpenAndEnterClosesIt) {
  Press(Qt::Key_Escape);
  EXPECT_TRUE(box_.isVisible());
  Press(Qt::Key_Return);
  EXPECT_FALSE(box_.isVisible());
  EXPECT_EQ(box_.result(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, OkAndTheTitleBarCloseButtonCloseIt) {
  box_.okButton->click();
  EXPECT_FALSE(box_.isVisible());
  box_.show();
  EXPECT_TRUE(box_.close());
  EXPECT_FALSE(box_.isVisible());
}

TEST_F(AboutBoxTest, ClickingTheAddressOpensTheMakersPageAndKeepsTheBoxOpen) {
  const QPointF inside(2, 2);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, inside, box_.webLink->mapToGlobal(inside), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box_.webLink, &event);
  }
  ASSERT_EQ(dialogs_.openedUrls.size(), 1u);
  EXPECT_EQ(dialogs_.openedUrls[0], QUrl("https://tarvix.example.org/"));
  EXPECT_EQ(box_.webLink->text(), "https://tarvix.example.org/");
  EXPECT_TRUE(box_.isVisible());
}

TEST(AboutPictures, ResourcesHoldThePicturesInTheirSizes) {
  // The About picture is a 24-bit BMP of 90 x 106; the icon a 64 x 64 PNG.
  test_support::RecordingDialogs dialogs;
  ui::AboutBox box(dialogs);  // registers the resources
  EXPECT_EQ(box.picture->pixmap().size(), QSize(90, 106));
  QFile bmp(":/about.bmp");
  ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
  const QByteArray header = bmp.read(30);
  ASSERT_EQ(header.size(), 30);
  EXPECT_EQ(header.left(2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(header[28]), 24u);  // bits per pixel
  EXPECT_EQ(QImage(":/about.bmp").size(), QSize(90, 106));
  EXPECT_EQ(QImage(":/tarvix.png").size(), QSize(64, 64));
}

}  // namespace
