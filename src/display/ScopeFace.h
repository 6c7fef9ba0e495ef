#pragma once
// The main window's face: the trace area, the control panel at its right and
// the divider strip below both. At the least size (505 x 363) the three stand
// where they always did; a larger face gives the trace area all the room the
// other two, which keep their size, leave: the control panel stays at the
// top right-hand corner, the divider strip at the bottom left-hand corner.

#include <QWidget>

namespace display {

class ScopeFace : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLeastWidth = 505;
  static constexpr int kLeastHeight = 363;
  static constexpr int kPanelWidth = 161;
  static constexpr int kStripHeight = 60;

  explicit ScopeFace(QWidget* parent = nullptr);

  // The three regions, laid out now and at every change of size.
  void Hold(QWidget* traceArea, QWidget* controlPanel, QWidget* dividerStrip);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOut();

  QWidget* traceArea_ = nullptr;
  QWidget* controlPanel_ = nullptr;
  QWidget* dividerStrip_ = nullptr;
};

}  // namespace display
