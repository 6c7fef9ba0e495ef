#include "ui/ErrorBox.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "ui/Dialogs.h"

namespace ui {

QString TitleFromExecutable(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  name = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + '.';
  return message;
}

ErrorReporter::ErrorReporter(Dialogs& dialogs, const QString& title)
    : dialogs_(dialogs), title_(title) {}

void ErrorReporter::ReportError(const QString& message) {
  Report(title_, ErrorBoxText(message));
}

void ErrorReporter::Report(const QString& caption, const QString& text) {
  if (boxOpen_) {
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
    return;
  }
  boxOpen_ = true;
  QMetaObject::invokeMethod(
      this, [this, caption, text] { Show(caption, text); }, Qt::QueuedConnection);
}

void ErrorReporter::Show(const QString& caption, const QString& text) {
  dialogs_.ShowError(QApplication::activeWindow(), caption, text);
  boxOpen_ = false;
}

}  // namespace ui
