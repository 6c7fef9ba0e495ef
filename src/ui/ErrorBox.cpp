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

QString ErrorLineText(const QString& message, const QString& detail) {
  if (detail.isEmpty()) return ErrorBoxText(message);
  return message + QStringLiteral(" (") + detail + QStringLiteral(").");
}

QString ErrorLineText(const std::exception& error) {
  if (const auto* fileError = dynamic_cast<const files::FileError*>(&error)) {
    return ErrorLineText(QString::fromLocal8Bit(fileError->what()),
                         QString::fromLocal8Bit(fileError->Detail()));
  }
  const auto* appError = dynamic_cast<const AppError*>(&error);
  return ErrorLineText(QString::fromStdString(error.what()),
                       appError ? appError->Detail() : QString());
}

ErrorReporter::ErrorReporter(Dialogs& dialogs, const QString& title)
    : dialogs_(dialogs), title_(title) {}

void ErrorReporter::ReportError(const QString& message, const QString& detail) {
  Report(title_, ErrorBoxText(message), ErrorLineText(message, detail));
}

void ErrorReporter::Report(const QString& caption, const QString& text, const QString& lineText) {
  if (boxOpen_) {
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption),
                 qUtf8Printable(lineText.isEmpty() ? text : lineText));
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
