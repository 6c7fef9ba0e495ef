#pragma once
// A secret (the broker password) kept where a core dump does not reach: in
// pages of its own, mapped for it alone and marked MADV_DONTDUMP, and wiped
// before they are given back. It is moved, never copied, so that the process
// holds as few copies as it can.

#include <cstddef>
#include <string_view>

namespace publish {

class Secret {
 public:
  Secret() = default;
  // Room for `capacity` bytes and a NUL after them, all zero; an empty secret
  // when the pages cannot be had (Capacity() then says 0).
  explicit Secret(std::size_t capacity);
  // `text`, copied into pages of its own.
  static Secret From(std::string_view text);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return size_; }
  // Where to write up to Capacity() bytes; Resize then says how many hold the
  // secret (the rest are wiped).
  char* Data() { return data_; }
  void Resize(std::size_t size);
  // NUL-terminated; "" when empty.
  const char* CString() const { return data_ != nullptr ? data_ : ""; }
  std::string_view View() const { return {CString(), size_}; }

 private:
  void Release();

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped: capacity and its NUL in whole pages
};

// Wipes `bytes` so that the compiler cannot leave the writes out.
void Wipe(void* bytes, std::size_t size);

// Takes the secret in the environment variable `name` (nothing when it is not
// set or empty), wipes its text where the environment held it and removes
// the variable, so that neither /proc/PID/environ nor a child sees it.
// Not thread-safe, as setenv and unsetenv are not: call it before threads start.
Secret TakeEnvironmentSecret(const char* name);

}  // namespace publish
