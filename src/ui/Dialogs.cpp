#include "ui/Dialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace ui {

namespace {

class QtDialogs : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.exec();
  }

  std::optional<QString> GetSaveFileName(QWidget* parent, const SaveFileRequest& request) override {
    QFileDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(request.filterName + " (" + request.pattern + ")");
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      return std::nullopt;
    }
    return dialog.selectedFiles().first();
  }

  std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) override {
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  }

  int RunModal(QDialog& dialog) override { return dialog.exec(); }

  void OpenUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

QtDialogs g_qtDialogs;
Dialogs* g_installed = nullptr;

}  // namespace

Dialogs& ActiveDialogs() {
  return g_installed ? *g_installed : g_qtDialogs;
}

void InstallDialogs(Dialogs* dialogs) {
  g_installed = dialogs;
}

}  // namespace ui
