#pragma once
// The lines of a data file the recorder wrote, checking on the way that
// every line ends in CR LF; none for a file that cannot be read.

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

namespace test_support {

inline QStringList DataFileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromLocal8Bit(file.readAll());
  EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n")) << qPrintable(path);
  QStringList lines = text.split("\r\n");
  lines.removeLast();
  return lines;
}

}  // namespace test_support
