#include "app/SpeedButton.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <memory>

#include "support/Palettes.h"
#include "ui/FormLook.h"

namespace {

using test_support::MeanBrightness;
using test_support::NamedPalette;

// How far apart, in grey levels, a checked and an unchecked button must be.
constexpr double kLeastDifference = 30;

// The face of a button as seen: its picture less a two-pixel bevel.
QRect Face(const QWidget& button) {
  return button.rect().adjusted(2, 2, -2, -2);
}

// The pixels of the edge picture that are drawn (not of its bottom-left colour).
int GlyphPixels(const QImage& picture) {
  const QRgb background = picture.pixel(0, picture.height() - 1);
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) count += picture.pixel(x, y) != background;
  return count;
}

int PixelsOfColour(const QImage& picture, QColor colour) {
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) count += pixels.pixel(x, y) == colour.rgb();
  return count;
}

// Pixels of the face that stand more than 80 grey levels from its mean: the
// strokes of a caption or a glyph that reads on it.
int ContrastingPixels(const QImage& picture, QRect face) {
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  const double mean = MeanBrightness(pixels, face);
  int count = 0;
  for (int y = face.top(); y <= face.bottom(); ++y)
    for (int x = face.left(); x <= face.right(); ++x)
      count += std::abs(test_support::Luma(pixels.pixel(x, y)) - mean) > 80;
  return count;
}

class SpeedButtonTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ui::RegisterAssets();
    style_.reset(QStyleFactory::create(QString::fromLatin1(GetParam())));
    ASSERT_NE(style_, nullptr) << GetParam();
  }

  // A time-base button, checked or not, in `palette` and the style under test.
  std::unique_ptr<app::SpeedButton> Button(const QPalette& palette, bool checked,
                                           const QImage& glyph = {}) {
    auto button = std::make_unique<app::SpeedButton>(nullptr, glyph.isNull() ? "10ms" : "", 0,
                                                     QRect(0, 0, 41, 22));
    button->setStyle(style_.get());
    button->setPalette(palette);
    button->setFont(ui::FormFont());
    if (!glyph.isNull()) {
      button->resize(23, 22);
      button->SetGlyph(glyph);
    }
    button->setChecked(checked);
    return button;
  }

  // The light and dark palettes, and the style's own, as the application
  // takes it with -style.
  std::vector<NamedPalette> Palettes() const {
    std::vector<NamedPalette> palettes = test_support::LightAndDarkPalettes();
    palettes.push_back({"the style's own", style_->standardPalette()});
    return palettes;
  }

  std::unique_ptr<QStyle> style_;
};

// Measured on the face inside the bevel, the caption or glyph included.
// (Some styles draw their own face whatever the palette's button colour.)
TEST_P(SpeedButtonTest, ACheckedButtonStandsApartFromAnUncheckedOneInLightAndDarkPalettes) {
  for (const NamedPalette& named : Palettes()) {
    for (const QImage& glyph : {QImage(), QImage(":/edge_rising.bmp")}) {
      const auto down = Button(named.palette, true, glyph);
      const auto up = Button(named.palette, false, glyph);
      const double difference = std::abs(MeanBrightness(down->grab().toImage(), Face(*down)) -
                                         MeanBrightness(up->grab().toImage(), Face(*up)));
      EXPECT_GE(difference, kLeastDifference)
          << named.name.toStdString() << (glyph.isNull() ? ", caption" : ", glyph");
      // The caption or glyph still reads on the checked face.
      EXPECT_GE(ContrastingPixels(down->grab().toImage(), Face(*down)), 20)
          << named.name.toStdString() << (glyph.isNull() ? ", caption" : ", glyph");
    }
  }
}

TEST_P(SpeedButtonTest, AnUncheckedGlyphIsDrawnInThePalettesButtonTextColour) {
  const QImage edge(":/edge_rising.bmp");
  ASSERT_FALSE(edge.isNull());
  for (const NamedPalette& named : test_support::LightAndDarkPalettes()) {
    const auto up = Button(named.palette, false, edge);
    const QColor text = named.palette.color(QPalette::ButtonText);
    EXPECT_EQ(PixelsOfColour(up->grab().toImage(), text), GlyphPixels(edge))
        << named.name.toStdString();
  }
}

TEST_P(SpeedButtonTest, TheLookFollowsAPaletteChange) {
  const QImage edge(":/edge_falling.bmp");
  const QPalette light = test_support::LightPalette();
  const QPalette dark = test_support::DarkPalette();
  const auto down = Button(light, true, edge);
  const auto up = Button(light, false, edge);
  const double lightFace = MeanBrightness(down->grab().toImage(), Face(*down));
  EXPECT_EQ(PixelsOfColour(up->grab().toImage(), light.color(QPalette::ButtonText)),
            GlyphPixels(edge));

  down->setPalette(dark);
  up->setPalette(dark);
  const QImage upPicture = up->grab().toImage();
  EXPECT_EQ(PixelsOfColour(upPicture, dark.color(QPalette::ButtonText)), GlyphPixels(edge));
  EXPECT_EQ(PixelsOfColour(upPicture, light.color(QPalette::ButtonText)), 0);
  const double darkFace = MeanBrightness(down->grab().toImage(), Face(*down));
  EXPECT_NE(darkFace, lightFace);
  EXPECT_GE(std::abs(darkFace - MeanBrightness(upPicture, Face(*up))), kLeastDifference);
}

// Qt's own styles and those of adwaita-qt6, the styles a Debian desktop offers.
INSTANTIATE_TEST_SUITE_P(Styles, SpeedButtonTest,
                         ::testing::Values("Fusion", "Windows", "Adwaita", "Adwaita-Dark",
                                           "Adwaita-HighContrast", "Adwaita-HighContrastInverse"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
