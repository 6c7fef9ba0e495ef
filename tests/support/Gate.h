#pragma once
// Holds a thread inside a driver call until the test lets it go: a slow
// transfer, with bounded waits on both sides so that no test can hang.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace test_support {

class Gate {
 public:
  static constexpr std::chrono::seconds kPatience{5};

  // On the held thread: counts the call and waits until the gate is open.
  void Hold() {
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait_for(lock, kPatience, [this] { return open_; });
  }
  // Waits until `times` calls have come to the gate since it was armed.
  bool WaitUntilHeld(int times = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return held_ >= times; });
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Closes the gate again and counts the calls afresh.
  void Arm() {
    const std::lock_guard lock(mutex_);
    open_ = false;
    held_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool open_ = false;
};

}  // namespace test_support
