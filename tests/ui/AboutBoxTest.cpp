#include "ui/AboutBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>


namespace {

class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.show(); }

  void Press(Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&box_, &press);
  }

  ui::AboutBox box_;
};

TEST_F(AboutBoxTest, EscapeAndEnterCloseIt) {
  Press(Qt::Key_Escape);
  EXPECT_FALSE(box_.isVisible());
  EXPECT_EQ(box_.result(), QDialog::Rejected);
  box_.show();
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

// It names the version the program is built as, says what the program does,
// and shows no web address, for there is none to give.
TEST_F(AboutBoxTest, ItStatesTheVersionAndWhatTheProgramDoesWithoutAnAddress) {
  EXPECT_EQ(box_.productName->text(), "Tarvix v " TARVIX_VERSION);
  EXPECT_TRUE(box_.features->text().contains("measurements"));
  EXPECT_TRUE(box_.features->text().contains("recorder"));
  for (const QLabel* label : box_.findChildren<QLabel*>()) {
    EXPECT_FALSE(label->text().contains("example")) << label->text().toStdString();
    EXPECT_FALSE(label->text().contains("http")) << label->text().toStdString();
    // Every text is whole where it stands.
    if (label->text().isEmpty()) continue;
    if (label->wordWrap()) {
      EXPECT_LE(label->heightForWidth(label->width()), label->height())
          << label->text().toStdString();
    } else {
      EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    }
    EXPECT_TRUE(box_.frame->contentsRect().contains(label->geometry()))
        << label->text().toStdString();
  }
}

TEST(AboutPictures, ResourcesHoldThePicturesInTheirSizes) {
  // The About picture is a 24-bit BMP of 90 x 106; the icon a 64 x 64 PNG.
  ui::AboutBox box;  // registers the resources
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
