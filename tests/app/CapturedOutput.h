#pragma once
// What the runs without a window printed, and the frames a recorder tick
// reads, for the tests of those runs.

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/StatusOutput.h"
#include "support/Frames.h"

namespace test_support {

// What a run printed to its two streams: temporary files behind descriptors.
class CapturedOutput {
 public:
  explicit CapturedOutput(const QString& folder, bool terminal)
      : out_(Open(folder + "/out")), err_(Open(folder + "/err")), output(out_, err_, terminal) {}
  ~CapturedOutput() {
    ::close(out_);
    ::close(err_);
  }
  QByteArray Out() const { return ReadAll(out_); }
  QByteArray Err() const { return ReadAll(err_); }

 private:
  static int Open(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC,
                  0600);
  }
  static QByteArray ReadAll(int fd) {
    QByteArray bytes;
    char chunk[4096];
    for (off_t at = 0;; at += static_cast<off_t>(sizeof chunk)) {
      const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
      if (got <= 0) break;
      bytes.append(chunk, got);
    }
    return bytes;
  }

  int out_;
  int err_;

 public:
  app::StatusOutput output;
};

// One recorder frame: samples 2 to 5 hold `four`.
inline std::vector<std::uint8_t> RecorderFrame(const std::vector<std::uint8_t>& four) {
  std::vector<std::uint8_t> codes = {0, 0};
  codes.insert(codes.end(), four.begin(), four.end());
  return FramesOf(codes);
}

}  // namespace test_support
