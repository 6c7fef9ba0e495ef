#pragma once
// A speed button: a checkable push button that never takes the keyboard
// focus, carries its Tag and sits in an exclusive group of its panel. Its
// checked state is the only sign of a mode, so a checked button is drawn
// sunken on a face that stands clearly apart from the unchecked buttons' in
// any palette, light or dark.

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

  int Tag = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The glyph in the colours of the current palette.
  void UpdateGlyphIcon();

  QImage glyph_;  // the mask of the pixels drawn; null without a glyph
};

}  // namespace app
