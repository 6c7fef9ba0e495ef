#pragma once
// A speed button: a checkable push button that carries its Tag and sits in
// an exclusive group of its panel. Its checked state is the only sign of a
// mode, so a checked button is drawn sunken on a face of its own that stands
// clearly apart from the face the style draws for the unchecked buttons, in
// any style and palette, light or dark.
//
// It works by keyboard as a radio button does: the checked button of each
// group is the group's one Tab stop, the arrow keys move to the next button
// of the group and press it, Space presses the button with the focus. Every
// press, by mouse or key, is a click: the handlers connected to `clicked`
// run. A focused button is framed once the keyboard has moved the focus.
// Assistive technology sees the buttons of a group as radio buttons.

#include <QImage>
#include <QToolButton>

namespace app {

class SpeedButton : public QToolButton {
  Q_OBJECT
 public:
  SpeedButton(QWidget* parent, const QString& caption, int tag, QRect geometry);

  // Shows `picture` as a glyph in the button's text colour: its pixels of the
  // bottom-left pixel's colour are transparent, all others are drawn.
  void SetGlyph(const QImage& picture);

  // The button of its group that an arrow key moves to: Right and Left go to
  // the next and previous enabled button in the group's order, Down and Up
  // to the nearest enabled one in the row below or above, or the next and
  // previous one when there is no such row. Null at the group's ends.
  SpeedButton* Neighbour(int key) const;

  int Tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void checkStateSet() override;

 private:
  // The glyph in the colours of the current palette.
  void UpdateGlyphIcon();
  // The mean colour of the face the style draws for this button unchecked,
  // found by drawing it once per style, palette and size.
  QColor StyleFace();
  void PaintChecked(QPainter& painter);
  void PaintFocusFrame(QPainter& painter);

  QImage glyph_;  // the mask of the pixels drawn; null without a glyph
  QColor styleFace_;  // invalid until drawn for the current look
};

// Lets assistive technology see speed buttons as the radio buttons they act
// as (Qt's own view of a checkable tool button is a check box). Idempotent.
void InstallSpeedButtonAccessibility();

}  // namespace app
