#include "runtime/thread_pool.h"

#include <algorithm>

#include "runtime/spin_wait.h"

ThreadPool::ThreadPool(std::size_t workers) {
    workers_.reserve(workers);
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void ThreadPool::submit(std::function<void()> job) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        queued_.store(queue_.size(), std::memory_order_release);
        // Each lingering worker takes one queued job; only the jobs beyond them need a sleeper.
        wake = queue_.size() > lingering_;
    }
    if (wake) wake_.notify_one();
}

// True as soon as a job is queued, false when none came within `kLinger` (the worker then
// sleeps until woken). Counted in `lingering_` from before the look until the worker is back
// under the lock, where it looks at the queue again before it sleeps.
bool ThreadPool::linger_for_job() {
    {
        std::lock_guard lock(mutex_);
        ++lingering_;
    }
    return spin_until([this] { return queued_.load(std::memory_order_acquire) != 0; }, kLinger);
}

std::size_t ThreadPool::default_worker_count() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 16);
}

void ThreadPool::work() {
    bool lingered = false;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (lingered) --lingering_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_release);
        }
        job();
        job = nullptr;  // what the job holds goes before the worker lingers
        (void)linger_for_job();
        lingered = true;
    }
}

BackgroundThread::~BackgroundThread() { stop(); }

void BackgroundThread::start(std::function<void(BackgroundThread&)> body) {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stop_requested_ = false;
    thread_ = std::thread([this, body = std::move(body)] { body(*this); });
}

bool BackgroundThread::running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && !stop_requested_;
}

bool BackgroundThread::sleep_for(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return stop_requested_; });
}

void BackgroundThread::stop() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
        finished = std::move(thread_);
    }
    wake_.notify_all();
    if (finished.joinable()) finished.join();
}
