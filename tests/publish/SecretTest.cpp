#include "publish/Secret.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "publish/PasswordFile.h"

namespace {

// The flags the kernel gives the mapping that holds `address` ("rd wr mr mw
// me dd …"; dd: left out of core dumps).
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line.substr(8) + " ";
    }
  }
  return {};
}

// How often `needle` stands in the memory a core dump of this process would
// hold: every readable mapping not marked dd, read through /proc/self/mem.
// Its own buffer is a Secret, so that it does not count what it has read.
int CopiesInDumpableMemory(std::string_view needle) {
  const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0) return -1;
  constexpr std::size_t kChunk = 1 << 20;
  publish::Secret buffer(kChunk + needle.size());
  std::ifstream smaps("/proc/self/smaps");
  struct Mapping {
    std::uintptr_t start = 0, end = 0;
    bool readable = false;
    bool special = false;
  } mapping;
  int copies = 0;
  const auto scan = [&](const Mapping& m) {
    if (!m.readable || m.special) return;
    std::size_t kept = 0;  // the last bytes of the chunk before, for a match across chunks
    for (std::uintptr_t at = m.start; at < m.end; at += kChunk) {
      const std::size_t want = std::min<std::uintptr_t>(kChunk, m.end - at);
      const ssize_t got = ::pread(memory, buffer.Data() + kept, want, static_cast<off_t>(at));
      if (got <= 0) return;
      const std::string_view text(buffer.Data(), kept + static_cast<std::size_t>(got));
      for (std::size_t found = text.find(needle); found != std::string_view::npos;
           found = text.find(needle, found + 1)) {
        ++copies;
      }
      kept = std::min(needle.size() - 1, text.size());
      std::memmove(buffer.Data(), text.data() + text.size() - kept, kept);
    }
  };
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::string permissions;
    std::istringstream fields(line);
    if (fields >> std::hex >> start >> dash >> end >> permissions && dash == '-') {
      mapping = {start, end, permissions.starts_with('r'),
                 line.find("[vvar") != std::string::npos ||
                     line.find("[vsyscall]") != std::string::npos};
    } else if (line.starts_with("VmFlags:")) {
      if ((line + " ").find(" dd ") == std::string::npos) scan(mapping);
    }
  }
  ::close(memory);
  return copies;
}

// A password no one has written down: made where it is kept.
publish::Secret RandomPassword() {
  publish::Secret password(24);
  std::random_device device;
  std::memcpy(password.Data(), "pw-", 3);
  for (std::size_t i = 3; i < 24; ++i) {
    password.Data()[i] = static_cast<char>('a' + device() % 26);
  }
  password.Resize(24);
  return password;
}

TEST(Secret, ItsPagesAreLeftOutOfCoreDumps) {
  const publish::Secret secret = publish::Secret::From("s3cret");
  EXPECT_EQ(secret.View(), "s3cret");
  EXPECT_NE(MappingFlags(secret.CString()).find(" dd "), std::string::npos)
      << MappingFlags(secret.CString());
  // Ordinary memory is dumped: the check can tell.
  const std::string ordinary = "plain";
  EXPECT_EQ(MappingFlags(ordinary.c_str()).find(" dd "), std::string::npos);
}

TEST(Secret, APasswordReadFromAFileLeavesNoCopyACoreDumpHolds) {
  const publish::Secret password = RandomPassword();
  ASSERT_EQ(CopiesInDumpableMemory(password.View()), 0);
  char folder[] = "/tmp/tarvix-secret-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/password";
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, password.CString(), password.Size()),
            static_cast<ssize_t>(password.Size()));
  ASSERT_EQ(::write(file, "\n", 1), 1);
  ::close(file);

  publish::PasswordFile read = publish::ReadPasswordFile(path);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(read.password.has_value()) << read.error;
  EXPECT_TRUE(read.password->View() == password.View());
  EXPECT_EQ(CopiesInDumpableMemory(password.View()), 0);
}

TEST(Secret, APasswordTakenFromTheEnvironmentIsWipedThereAndRemoved) {
  const publish::Secret password = RandomPassword();
  constexpr char kName[] = "TARVIX_TEST_SECRET";
  ASSERT_EQ(::setenv(kName, password.CString(), 1), 0);
  ASSERT_GT(CopiesInDumpableMemory(password.View()), 0) << "the environment holds it";

  const publish::Secret taken = publish::TakeEnvironmentSecret(kName);
  EXPECT_TRUE(taken.View() == password.View());
  EXPECT_EQ(std::getenv(kName), nullptr);
  EXPECT_EQ(CopiesInDumpableMemory(password.View()), 0);
  // Not set, or set empty: nothing.
  EXPECT_EQ(publish::TakeEnvironmentSecret(kName).Size(), 0u);
  ASSERT_EQ(::setenv(kName, "", 1), 0);
  EXPECT_EQ(publish::TakeEnvironmentSecret(kName).Size(), 0u);
  EXPECT_EQ(std::getenv(kName), nullptr);
}

}  // namespace
