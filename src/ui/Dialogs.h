#pragma once
// The one seam through which the program shows modal boxes, file and colour
// dialogs, runs its own dialogs modally and opens web pages. The windows are
// given a Dialogs when they are made; tests give them one that records
// instead of blocking.

#include <QColor>
#include <QString>
#include <QUrl>
#include <optional>

class QDialog;
class QWidget;

namespace ui {

struct SaveFileRequest {
  QString title;
  QString fileName;    // proposed name, with or without a folder
  QString filterName;  // e.g. "BMP"
  QString pattern;     // e.g. "*.bmp"
};

// A file to open: the dialog's title and the kind of file it lists.
struct OpenFileRequest {
  QString title;
  QString filterName;  // e.g. "Data files"
  QString pattern;     // e.g. "*.txt"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal box with the error icon and one OK button.
  virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;
  // The system's save dialog; asks before replacing a file. Nothing when cancelled.
  virtual std::optional<QString> GetSaveFileName(QWidget* parent,
                                                 const SaveFileRequest& request) = 0;
  // The system's open dialog, for an existing file. Nothing when cancelled.
  virtual std::optional<QString> GetOpenFileName(QWidget* parent,
                                                 const OpenFileRequest& request) = 0;
  // The colour dialog; custom colours are kept for the run. Nothing when cancelled.
  virtual std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) = 0;
  // Shows one of the program's own dialogs modally and returns its result code.
  virtual int RunModal(QDialog& dialog) = 0;
  virtual void OpenUrl(const QUrl& url) = 0;
};

// The platform's dialogs.
class QtDialogs final : public Dialogs {
 public:
  void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> GetSaveFileName(QWidget* parent, const SaveFileRequest& request) override;
  std::optional<QString> GetOpenFileName(QWidget* parent, const OpenFileRequest& request) override;
  std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) override;
  int RunModal(QDialog& dialog) override;
  void OpenUrl(const QUrl& url) override;
};

}  // namespace ui
