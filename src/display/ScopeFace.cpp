#include "display/ScopeFace.h"

#include <algorithm>

namespace display {

ScopeFace::ScopeFace(QWidget* parent) : QWidget(parent) {
  setMinimumSize(kLeastWidth, kLeastHeight);
}

void ScopeFace::Hold(QWidget* traceArea, QWidget* controlPanel, QWidget* dividerStrip) {
  traceArea_ = traceArea;
  controlPanel_ = controlPanel;
  dividerStrip_ = dividerStrip;
  LayOut();
}

void ScopeFace::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void ScopeFace::LayOut() {
  if (!traceArea_) return;
  const int traceWidth = std::max(width(), kLeastWidth) - kPanelWidth;
  const int traceHeight = std::max(height(), kLeastHeight) - kStripHeight;
  traceArea_->setGeometry(0, 0, traceWidth, traceHeight);
  controlPanel_->setGeometry(traceWidth, 0, kPanelWidth, kLeastHeight - kStripHeight);
  dividerStrip_->setGeometry(0, traceHeight, kLeastWidth, kStripHeight);
}

}  // namespace display
