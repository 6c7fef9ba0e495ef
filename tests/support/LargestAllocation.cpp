#include "support/LargestAllocation.h"

#include <atomic>
#include <limits>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVIX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVIX_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// The allocator is one for the whole process, so the record of its requests
// is too.
constinit std::atomic<std::size_t> largest{0};

[[maybe_unused]] void Note(std::size_t size) {
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

}  // namespace

namespace test_support {

#ifdef TARVIX_SANITIZER_ALLOCATOR
bool AllocationsTracked() {
  return false;
}
#else
bool AllocationsTracked() {
  return true;
}
#endif

void ResetLargestAllocation() {
  largest.store(0, std::memory_order_relaxed);
}

std::size_t LargestAllocation() {
  return largest.load(std::memory_order_relaxed);
}

}  // namespace test_support

#ifndef TARVIX_SANITIZER_ALLOCATOR
// glibc's own entry points, which the replacements below hand every request to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
  Note(size);
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  const bool overflows = size != 0 && count > std::numeric_limits<std::size_t>::max() / size;
  Note(overflows ? std::numeric_limits<std::size_t>::max() : count * size);
  return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) {
  Note(size);
  return __libc_realloc(block, size);
}

void free(void* block) {
  __libc_free(block);
}
}
#endif
