#pragma once
// Dialogs for tests: record what would be shown and answer from a script.

#include <QDialog>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/Dialogs.h"

namespace test_support {

class RecordingDialogs : public ui::Dialogs {
 public:
  struct Box {
    QString caption;
    QString text;
  };
  std::vector<Box> errors;
  std::vector<ui::SaveFileRequest> saveRequests;
  std::vector<ui::OpenFileRequest> openRequests;
  std::vector<QColor> colorRequests;
  std::vector<QDialog*> modalDialogs;
  std::vector<QUrl> openedUrls;

  // Answers, taken in order; when empty a dialog is cancelled.
  std::deque<std::optional<QString>> saveAnswers;
  std::deque<std::optional<QString>> openAnswers;
  std::deque<std::optional<QColor>> colorAnswers;
  // Run while a modal dialog "is open", e.g. to press its buttons.
  std::function<int(QDialog&)> onModal;
  // Run while an error box "is open", after it has been recorded.
  std::function<void(const Box&)> onError;

  void Clear();
  void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
  std::optional<QString> GetSaveFileName(QWidget* parent,
                                         const ui::SaveFileRequest& request) override;
  std::optional<QString> GetOpenFileName(QWidget* parent,
                                         const ui::OpenFileRequest& request) override;
  std::optional<QColor> GetColor(QWidget* parent, const QColor& initial) override;
  int RunModal(QDialog& dialog) override;
  void OpenUrl(const QUrl& url) override;
};

// Shows the error boxes an ErrorReporter has put off until the current
// event was handled, as the event loop would next.
void ShowPendingErrorBoxes();

}  // namespace test_support
