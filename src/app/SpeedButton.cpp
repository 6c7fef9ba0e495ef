#include "app/SpeedButton.h"

#include <QBitmap>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <cstdlib>

namespace app {

namespace {

// How far, in grey levels, a checked face stands from the unchecked face. The
// styles shade a face a little on their own, so this keeps a good margin over
// what the eye needs to tell the two apart at a glance.
constexpr int kFaceContrast = 72;
// The least grey-level distance between a checked face and the highlighted
// text on it; the usual light palettes give some 130.
constexpr int kTextContrast = 112;

QColor Mix(const QColor& from, const QColor& to, int toPercent) {
  const auto blend = [toPercent](int a, int b) { return a + (b - a) * toPercent / 100; };
  return QColor(blend(from.red(), to.red()), blend(from.green(), to.green()),
                blend(from.blue(), to.blue()));
}

int Grey(const QColor& colour) {
  return qGray(colour.rgb());
}

struct CheckedColours {
  QColor face;
  QColor text;
  QColor disabledText;
};

// The palette's highlight, as a selection is marked elsewhere, moved towards
// white on a dark button face and towards black on a light one until it
// stands far enough from that face; the text in the highlighted-text colour
// when that reads well on it, else in black or white, whichever is farther.
CheckedColours CheckedColoursOf(const QPalette& palette) {
  const QColor button = palette.color(QPalette::Active, QPalette::Button);
  const QColor away = Grey(button) < 128 ? QColor(Qt::white) : QColor(Qt::black);
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  CheckedColours colours;
  colours.face = away;
  for (int percent = 0; percent <= 100; percent += 10) {
    const QColor face = Mix(highlight, away, percent);
    if (std::abs(Grey(face) - Grey(button)) >= kFaceContrast) {
      colours.face = face;
      break;
    }
  }
  const QColor highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
  colours.text = std::abs(Grey(highlightedText) - Grey(colours.face)) >= kTextContrast
                     ? highlightedText
                     : (Grey(colours.face) < 128 ? QColor(Qt::white) : QColor(Qt::black));
  colours.disabledText = Mix(colours.text, colours.face, 50);
  return colours;
}

// The glyph mask drawn in `colour`.
QPixmap Paint(const QImage& mask, const QColor& colour) {
  QPixmap pixmap(mask.size());
  pixmap.fill(colour);
  pixmap.setMask(QBitmap::fromImage(mask));
  return pixmap;
}

}  // namespace

SpeedButton::SpeedButton(QWidget* parent, const QString& caption, int tag, QRect geometry)
    : QToolButton(parent), Tag(tag) {
  setText(caption);
  setCheckable(true);
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(false);
  setGeometry(geometry);
}

void SpeedButton::SetGlyph(const QImage& picture) {
  glyph_ = QImage();
  if (!picture.isNull()) {
    const QRgb transparent = picture.pixel(0, picture.height() - 1);
    glyph_ = picture.createMaskFromColor(transparent, Qt::MaskInColor);
    setIconSize(picture.size());
  }
  UpdateGlyphIcon();
}

void SpeedButton::UpdateGlyphIcon() {
  if (glyph_.isNull()) {
    setIcon(QIcon());
    return;
  }
  const QPalette& colours = palette();
  const CheckedColours checked = CheckedColoursOf(colours);
  QIcon icon;
  icon.addPixmap(Paint(glyph_, colours.color(QPalette::Active, QPalette::ButtonText)),
                 QIcon::Normal, QIcon::Off);
  icon.addPixmap(Paint(glyph_, colours.color(QPalette::Disabled, QPalette::ButtonText)),
                 QIcon::Disabled, QIcon::Off);
  icon.addPixmap(Paint(glyph_, checked.text), QIcon::Normal, QIcon::On);
  icon.addPixmap(Paint(glyph_, checked.disabledText), QIcon::Disabled, QIcon::On);
  setIcon(icon);
}

void SpeedButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) UpdateGlyphIcon();
}

// An unchecked button is the style's own; a checked one is the style's sunken
// button with the checked colours in place of the palette's button face and
// text, so its bevel still follows the style.
void SpeedButton::paintEvent(QPaintEvent* event) {
  if (!isChecked()) {
    QToolButton::paintEvent(event);
    return;
  }
  QStyleOptionToolButton option;
  initStyleOption(&option);
  // Sunken as while the mouse holds it down, which the styles draw on the
  // palette's button face (a checked one alone some draw stippled).
  option.state |= QStyle::State_Sunken | QStyle::State_On;
  option.activeSubControls |= QStyle::SC_ToolButton;
  const CheckedColours checked = CheckedColoursOf(palette());
  option.palette.setColor(QPalette::Button, checked.face);
  option.palette.setColor(QPalette::Active, QPalette::ButtonText, checked.text);
  option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, checked.text);
  option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, checked.disabledText);
  QStylePainter painter(this);
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

}  // namespace app
