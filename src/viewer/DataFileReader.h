#pragma once
// A data file on disk read into a Recording, and followed while it grows: the
// first Refresh reads it whole, each later one what was added since. A file
// that was replaced, emptied or begun again (a new recording into the same
// name) is read again from its start. Standard library and POSIX only.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "viewer/DataFileParser.h"
#include "viewer/Recording.h"

namespace viewer {

class DataFileReader {
 public:
  explicit DataFileReader(std::string path);
  ~DataFileReader();
  DataFileReader(const DataFileReader&) = delete;
  DataFileReader& operator=(const DataFileReader&) = delete;

  enum class Change {
    kNone,      // nothing new (or the file cannot be read: see Error)
    kAppended,  // rows were added at the end (or a line completed)
    kReread,    // read from the start: the rows may all be different
  };
  // Reads what is new. When the file cannot be read, Error says why and the
  // rows read before stay.
  Change Refresh();

  const std::string& Path() const { return path_; }
  // The system's words for why the file cannot be read ("" when it can).
  const std::string& Error() const { return error_; }
  const Recording& Rows() const { return rows_; }
  const DataFileHeader& Header() const { return parser_->Header(); }
  ReadingNotes Notes() const { return parser_->Notes(); }
  // How far the file has been read, in bytes.
  std::uint64_t BytesRead() const { return offset_; }

 private:
  void StartOver();
  bool BeginningUnchanged(std::uint64_t size);
  bool ReadFrom(std::uint64_t size);
  void Close();

  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t offset_ = 0;
  // The file's first bytes as read, to tell a file begun again.
  std::string beginning_;
  Recording rows_;
  std::unique_ptr<DataFileParser> parser_;
  std::string error_;
};

}  // namespace viewer
