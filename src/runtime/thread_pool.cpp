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
        for (Sleeper* sleeper : sleepers_) sleeper->wake.notify_one();
    }
    for (auto& worker : workers_) worker.join();
}

void ThreadPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    queued_.store(queue_.size(), std::memory_order_release);
    // Each lingering worker takes one queued job; only the jobs beyond them need a sleeper.
    if (queue_.size() <= lingering_ || sleepers_.empty()) return;
    Sleeper* sleeper = sleepers_.back();
    sleepers_.pop_back();
    sleeper->woken = true;
    // Under the lock: once it is released, the woken worker may go on and its sleeper with it.
    sleeper->wake.notify_one();
}

// With the lock held and the queue empty: sleeps until a submit or the stop wakes this worker.
void ThreadPool::sleep_until_job(std::unique_lock<std::mutex>& lock, Sleeper& self) {
    self.woken = false;
    sleepers_.push_back(&self);
    self.wake.wait(lock, [&] { return self.woken || stopping_; });
    if (!self.woken) std::erase(sleepers_, &self);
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
    Sleeper self;
    bool lingered = false;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (lingered) --lingering_;
            // A woken worker may find its job taken by a lingering one: it sleeps again.
            while (queue_.empty() && !stopping_) sleep_until_job(lock, self);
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
