#include "ui/AboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/FormLook.h"

namespace ui {

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About"));
  setFont(FormFont());
  setFixedSize(298, 196);

  // A box frame drawn sunken gives a lowered outer and a raised inner bevel.
  frame = new QFrame(this);
  frame->setGeometry(8, 8, 281, 145);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setLineWidth(1);
  frame->setMidLineWidth(0);

  picture = new QLabel(frame);
  RegisterAssets();
  const QPixmap scope(QStringLiteral(":/about.bmp"));
  picture->setPixmap(scope);
  picture->setGeometry(8, 8, scope.isNull() ? 90 : scope.width(),
                       scope.isNull() ? 106 : scope.height());

  productName = PlaceLabel(frame, QStringLiteral("Tarvix v " TARVIX_VERSION), 112, 16);
  descriptionStart = PlaceLabel(frame, QStringLiteral("Software for FT2XX based "), 112, 40);
  descriptionEnd = PlaceLabel(frame, QStringLiteral("USB oscilloscopes"), 112, 56);

  features = new QLabel(
      QStringLiteral("Scope, voltmeter, measurements, strip-chart recorder, MQTT publishing"),
      frame);
  features->setWordWrap(true);
  features->setGeometry(112, 76, 161, 40);
  features->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  copyright = PlaceLabel(frame, QStringLiteral("Copyright \u00A9 2026 Velkor"), 8, 120);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setGeometry(111, 164, 75, 25);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::setVisible(bool visible) {
  if (visible && !placed_) {
    // An explicit first position keeps QDialog from re-centring it later.
    CentreOnScreen(*this);
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

}  // namespace ui
