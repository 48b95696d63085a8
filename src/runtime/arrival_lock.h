#pragma once
// A lock granted in the order of arrival: each locker draws a ticket and waits for its turn, so
// a command that asked first runs first and none is passed over.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class ArrivalOrderLock {
  public:
    void lock() {
        std::unique_lock guard(mutex_);
        const std::uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }
    void unlock() {
        {
            std::lock_guard guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};
