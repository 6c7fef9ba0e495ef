// Test main for modules with a user interface: a QApplication on the
// offscreen platform, and dialogs that record instead of blocking.

#include <gtest/gtest.h>

#include <QApplication>

#include "support/RecordingDialogs.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  test_support::RecordingDialogs dialogs;
  test_support::InstallRecordingDialogs(&dialogs);
  return RUN_ALL_TESTS();
}
