#include "ui/AboutBox.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "ui/Dialogs.h"
#include "ui/FormLook.h"

namespace ui {

AboutBox::AboutBox(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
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

  productName = PlaceLabel(frame, QStringLiteral("Tarvix v 1.0.0"), 112, 16);
  descriptionStart = PlaceLabel(frame, QStringLiteral("Software for FT2XX based "), 112, 40);
  descriptionEnd = PlaceLabel(frame, QStringLiteral("USB oscilloscopes"), 112, 56);

  webLink = PlaceLabel(frame, QString::fromLatin1(kMakerWebAddress), 112, 80);
  QPalette linkPalette = webLink->palette();
  linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  webLink->setPalette(linkPalette);
  webLink->setCursor(Qt::PointingHandCursor);
  webLink->installEventFilter(this);

  copyright = PlaceLabel(frame, QStringLiteral("Copyright \u00A9 2026 Velkor"), 8, 120);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setGeometry(111, 164, 75, 25);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::WebAddressClicked() {
  dialogs_.OpenUrl(QUrl(QString::fromLatin1(kMakerWebAddress)));
}

void AboutBox::setVisible(bool visible) {
  if (visible && !placed_) {
    // An explicit first position keeps QDialog from re-centring it later.
    CentreOnScreen(*this);
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == webLink && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        webLink->rect().contains(mouse->position().toPoint())) {
      WebAddressClicked();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace ui
