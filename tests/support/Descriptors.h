#pragma once
// Finding the descriptor through which this process holds a file open, so a
// test can put a full disk (/dev/full) behind it.

#include <QFileInfo>
#include <QString>
#include <filesystem>
#include <string>

namespace test_support {

// The descriptor through which this process holds `path` open, or -1.
inline int DescriptorOf(const QString& path) {
  namespace fs = std::filesystem;
  const fs::path target = QFileInfo(path).canonicalFilePath().toStdString();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
    if (fs::read_symlink(entry.path(), ignored) == target) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

}  // namespace test_support
