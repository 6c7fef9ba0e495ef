#include "publish/Secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace publish {

void Wipe(void* bytes, std::size_t size) {
  if (bytes != nullptr && size > 0) ::explicit_bzero(bytes, size);
}

Secret::Secret(std::size_t capacity) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (capacity + 1 + page - 1) / page * page;
  void* pages = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  // Out of core dumps, and not copied into a child made by fork.
  ::madvise(pages, mapped, MADV_DONTDUMP);
  ::madvise(pages, mapped, MADV_DONTFORK);
  data_ = static_cast<char*>(pages);
  capacity_ = capacity;
  mapped_ = mapped;
}

Secret Secret::From(std::string_view text) {
  Secret secret(text.size());
  if (secret.Capacity() < text.size()) return secret;
  std::memcpy(secret.Data(), text.data(), text.size());
  secret.Resize(text.size());
  return secret;
}

Secret::~Secret() {
  Release();
}

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void Secret::Resize(std::size_t size) {
  size = std::min(size, capacity_);
  if (data_ == nullptr) return;
  Wipe(data_ + size, mapped_ - size);
  size_ = size;
}

void Secret::Release() {
  if (data_ == nullptr) return;
  Wipe(data_, mapped_);
  ::munmap(data_, mapped_);
  data_ = nullptr;
  capacity_ = size_ = mapped_ = 0;
}

Secret TakeEnvironmentSecret(const char* name) {
  char* value = std::getenv(name);
  if (value == nullptr) return {};
  const std::size_t length = std::strlen(value);
  Secret secret = Secret::From({value, length});
  // The text stays where the environment holds it (/proc/PID/environ reads
  // that memory) unless it is wiped there too.
  Wipe(value, length);
  ::unsetenv(name);
  return secret;
}

}  // namespace publish
