#pragma once
// A colour swatch: a rectangle filled with its colour inside a one-pixel
// black outline. It never takes the keyboard focus and reports every mouse
// button released over it.

#include <QColor>
#include <QWidget>
#include <cstdint>

namespace ui {

// Windows colour values are 0x00BBGGRR.
QColor ColorFromWindows(std::uint32_t value);
std::uint32_t WindowsFromColor(const QColor& color);

class ColourSwatch : public QWidget {
  Q_OBJECT
 public:
  explicit ColourSwatch(QWidget* parent = nullptr);
  QColor brushColor() const { return color_; }
  void setBrushColor(const QColor& color);

 signals:
  void mouseReleased(Qt::MouseButton button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QColor color_ = Qt::black;
};

}  // namespace ui
