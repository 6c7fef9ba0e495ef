#include "ui/ErrorBox.h"

#include <QApplication>
#include <QFileInfo>

#include "ui/Dialogs.h"

namespace ui {

namespace {
QString g_title = QStringLiteral("Tarvix");
}

QString TitleFromExecutable(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  name = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

void SetApplicationTitle(const QString& title) {
  g_title = title;
}

QString ApplicationTitle() {
  return g_title;
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

void ShowErrorBox(const QString& message) {
  ActiveDialogs().ShowError(QApplication::activeWindow(), ApplicationTitle(),
                            ErrorBoxText(message));
}

}  // namespace ui
