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

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("About"));
  setFont(FormFont());
  setFixedSize(298, 196);

  // A box frame drawn sunken gives a lowered outer and a raised inner bevel.
  Panel1 = new QFrame(this);
  Panel1->setGeometry(8, 8, 281, 145);
  Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setMidLineWidth(0);

  ProgramIcon = new QLabel(Panel1);
  RegisterAssets();
  const QPixmap picture(QStringLiteral(":/about.bmp"));
  ProgramIcon->setPixmap(picture);
  ProgramIcon->setGeometry(8, 8, picture.isNull() ? 90 : picture.width(),
                           picture.isNull() ? 106 : picture.height());

  ProductName = PlaceLabel(Panel1, QStringLiteral("Tarvix v 1.0.0"), 112, 16);
  Version = PlaceLabel(Panel1, QStringLiteral("Software for FT2XX based "), 112, 40);
  Label1 = PlaceLabel(Panel1, QStringLiteral("USB oscilloscopes"), 112, 56);

  Label2 = PlaceLabel(Panel1, QString::fromLatin1(kMakerWebAddress), 112, 80);
  QPalette linkPalette = Label2->palette();
  linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label2->setPalette(linkPalette);
  Label2->setCursor(Qt::PointingHandCursor);
  Label2->installEventFilter(this);

  Copyright = PlaceLabel(Panel1, QStringLiteral("Copyright \u00A9 2026 Velkor"), 8, 120);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setGeometry(111, 164, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::Label2Click() {
  ActiveDialogs().OpenUrl(QUrl(QString::fromLatin1(kMakerWebAddress)));
}

void TAboutBox::setVisible(bool visible) {
  if (visible && !placed_) {
    // An explicit first position keeps QDialog from re-centring it later.
    CentreOnScreen(*this);
    placed_ = true;
  }
  QDialog::setVisible(visible);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label2 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && Label2->rect().contains(mouse->position().toPoint())) {
      Label2Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace ui
