#pragma once
// The worker threads of the command tasks, and the one long-lived thread of a background task.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads serving one FIFO queue. Destruction lets the queued jobs run,
// then joins the workers. A worker that has just finished a job looks for the next one for up to
// `kLinger` before it sleeps, spinning on its CPU, so a command that follows another at once is
// taken by the thread whose caches hold its data, without a wake-up sent to a sleeping thread on
// another CPU. A job that a lingering worker will take wakes no sleeping one, and a job that
// needs a sleeper wakes the one that went to sleep last: its memory and its CPU's caches are the
// warmest, where the longest sleeper's are the coldest.
class ThreadPool {
  public:
    explicit ThreadPool(std::size_t workers = default_worker_count());
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> job);

    static std::size_t default_worker_count();

    static constexpr std::chrono::microseconds kLinger{500};

  private:
    // A worker asleep until a job or the stop, woken alone.
    struct Sleeper {
        std::condition_variable wake;
        bool woken = false;
    };

    void work();
    bool linger_for_job();
    void sleep_until_job(std::unique_lock<std::mutex>& lock, Sleeper& self);

    std::atomic<std::size_t> queued_{0};  // jobs in the queue, read without the lock
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::vector<Sleeper*> sleepers_;  // in the order they went to sleep; the last wakes first
    std::size_t lingering_ = 0;       // workers looking for a job without sleeping
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// One thread that runs a body for the life of the process; the body sleeps through `sleep_for`,
// which wakes early when a stop is requested, so the owner can end it.
class BackgroundThread {
  public:
    BackgroundThread() = default;
    ~BackgroundThread();
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // Starts the body once; a second start is ignored.
    void start(std::function<void(BackgroundThread&)> body);
    bool running() const;

    // Waits for the duration; false when a stop was requested (the body should return).
    bool sleep_for(std::chrono::milliseconds duration);

    // Requests the stop and joins the thread.
    void stop();

  private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false;
    std::thread thread_;
};
