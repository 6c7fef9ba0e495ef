/*
 * Follows a file by polling. A Refresh compares what the path names with the open descriptor, then
 * the file's size and first bytes with what was read before, and so decides between going on at
 * offset_ and starting over. New bytes pass in chunks to the parser, which was built on rows_, and
 * the row summary is brought up to date afterwards. offset_, beginning_, rows_ and parser_
 * describe one and the same reading, so StartOver resets them together.
 */
#include "viewer/DataFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace viewer {

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
// Enough of the start to hold the DATE line, which differs between recordings.
constexpr std::size_t kBeginningBytes = 128;

// Reads [offset, offset + size) of `fd` in whole; the errno of a failure.
int ReadAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
    // A signal came before any byte was read, so nothing has moved and the same read is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // shorter than it said: cut while being read
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return 0;
}

}  // namespace

DataFileReader::DataFileReader(std::string path)
    : path_(std::move(path)), parser_(std::make_unique<DataFileParser>(rows_)) {}

DataFileReader::~DataFileReader() {
  Close();
}

void DataFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void DataFileReader::StartOver() {
  rows_.Clear();
  // Header and Notes come from the parser, so a new one is needed to drop what the old reading
  // left there.
  parser_ = std::make_unique<DataFileParser>(rows_);
  offset_ = 0;
  beginning_.clear();
}

DataFileReader::Change DataFileReader::Refresh() {
  struct stat named {};
  if (::stat(path_.c_str(), &named) != 0) {
    error_ = std::strerror(errno);
    return Change::kNone;
  }
  bool reread = false;
  // A file renamed over the path leaves fd_ on the old one; the device and inode numbers tell them
  // apart.
  if (fd_ >= 0 && (named.st_dev != device_ || named.st_ino != inode_)) Close();
  if (fd_ < 0) {
    // Not blocking, so that a named pipe given by mistake does not hang the open.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      return Change::kNone;
    }
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      error_ = S_ISDIR(opened.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
      Close();
      return Change::kNone;
    }
    // Taken from the descriptor and not from the earlier stat, since the path may have come to
    // name another file in between.
    device_ = opened.st_dev;
    inode_ = opened.st_ino;
    StartOver();
    reread = true;
  }

  struct stat now {};
  if (::fstat(fd_, &now) != 0) {
    error_ = std::strerror(errno);
    return Change::kNone;
  }
  // One size serves the whole pass; bytes added meanwhile wait for the next Refresh.
  const auto size = static_cast<std::uint64_t>(now.st_size);
  if (size < offset_ || !BeginningUnchanged(size)) {
    StartOver();
    reread = true;
  }
  const std::uint64_t before = offset_;
  const bool complete = size == offset_ || ReadFrom(size);
  if (complete) error_.clear();
  if (reread) return Change::kReread;
  return offset_ > before ? Change::kAppended : Change::kNone;
}

bool DataFileReader::BeginningUnchanged(std::uint64_t size) {
  if (beginning_.empty()) return true;
  if (size < beginning_.size()) return false;
  std::string now(beginning_.size(), '\0');
  if (ReadAt(fd_, now.data(), now.size(), 0) != 0) return false;
  return now == beginning_;
}

// Reads [offset_, size) into the parser. On the first read the rows are
// counted first, so that their arrays are allocated once and no larger.
bool DataFileReader::ReadFrom(std::uint64_t size) {
  std::vector<char> chunk(
      static_cast<std::size_t>(std::min<std::uint64_t>(size - offset_, kChunkBytes)));
  if (offset_ == 0) {
    std::size_t rows = 0;
    // Carried from chunk to chunk, so a row that begins exactly at a chunk's first byte is counted
    // too.
    bool lineStart = true;
    for (std::uint64_t from = 0; from < size; from += chunk.size()) {
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - from, chunk.size()));
      if (const int error = ReadAt(fd_, chunk.data(), length, from); error != 0) {
        error_ = std::strerror(error);
        return false;
      }
      const char* const end = chunk.data() + length;
      const auto rowStart = [end](const char* line) {
        return line != end && *line >= '0' && *line <= '9';
      };
      if (lineStart && rowStart(chunk.data())) ++rows;
      for (const char* line = chunk.data();
           (line = static_cast<const char*>(
                std::memchr(line, '\n', static_cast<std::size_t>(end - line))));) {
        if (rowStart(++line)) ++rows;
      }
      lineStart = end[-1] == '\n';
    }
    rows_.Reserve(rows);
  }
  while (offset_ < size) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - offset_, chunk.size()));
    if (const int error = ReadAt(fd_, chunk.data(), length, offset_); error != 0) {
      error_ = std::strerror(error);
      // What was fed stays, and offset_ still marks the first byte not yet fed, so a later Refresh
      // can go on there.
      break;
    }
    // Grows over several reads while the file is short: a first read of 50 bytes is kept whole,
    // and the next one, at offset 50, adds up to 78 more.
    if (beginning_.size() < kBeginningBytes && offset_ == beginning_.size()) {
      beginning_.append(chunk.data(), std::min(length, kBeginningBytes - beginning_.size()));
    }
    parser_->Feed(std::string_view(chunk.data(), length));
    offset_ += length;
  }
  rows_.UpdateSummary();
  return offset_ == size;
}

}  // namespace viewer
