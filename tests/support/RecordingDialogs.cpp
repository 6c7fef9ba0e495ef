#include "support/RecordingDialogs.h"

#include <QCoreApplication>
#include <QEvent>

namespace test_support {

void RecordingDialogs::Clear() {
  errors.clear();
  saveRequests.clear();
  openRequests.clear();
  colorRequests.clear();
  modalDialogs.clear();
  openedUrls.clear();
  saveAnswers.clear();
  openAnswers.clear();
  colorAnswers.clear();
  onModal = nullptr;
  onError = nullptr;
}

void RecordingDialogs::ShowError(QWidget*, const QString& caption, const QString& text) {
  errors.push_back({caption, text});
  if (onError) onError(errors.back());
}

std::optional<QString> RecordingDialogs::GetSaveFileName(QWidget*,
                                                         const ui::SaveFileRequest& request) {
  saveRequests.push_back(request);
  std::optional<QString> answer;
  if (!saveAnswers.empty()) {
    answer.swap(saveAnswers.front());
    saveAnswers.pop_front();
  }
  return answer;
}

std::optional<QString> RecordingDialogs::GetOpenFileName(QWidget*,
                                                         const ui::OpenFileRequest& request) {
  openRequests.push_back(request);
  std::optional<QString> answer;
  if (!openAnswers.empty()) {
    answer.swap(openAnswers.front());
    openAnswers.pop_front();
  }
  return answer;
}

std::optional<QColor> RecordingDialogs::GetColor(QWidget*, const QColor& initial) {
  colorRequests.push_back(initial);
  if (colorAnswers.empty()) return std::nullopt;
  auto answer = colorAnswers.front();
  colorAnswers.pop_front();
  return answer;
}

int RecordingDialogs::RunModal(QDialog& dialog) {
  modalDialogs.push_back(&dialog);
  return onModal ? onModal(dialog) : QDialog::Rejected;
}

void RecordingDialogs::OpenUrl(const QUrl& url) {
  openedUrls.push_back(url);
}

void ShowPendingErrorBoxes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

}  // namespace test_support
