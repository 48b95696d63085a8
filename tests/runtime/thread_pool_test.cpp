// The command workers: a worker that lingers after its job takes one of the jobs queued next,
// and the jobs beyond it wake sleeping workers, so a burst runs side by side; a lone job after a
// pause wakes the worker that slept last.
#include "runtime/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(ThreadPool, JobsQueuedWhileAWorkerLingersEachGetAWorker) {
    constexpr int kWorkers = 4;
    ThreadPool pool(kWorkers);
    for (int round = 0; round < 20; ++round) {
        // One short job first, so that its worker is lingering when the burst arrives.
        std::promise<void> first;
        pool.submit([&] { first.set_value(); });
        first.get_future().wait();

        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        int finished = 0;
        bool released = false;
        for (int i = 0; i < kWorkers; ++i) {
            pool.submit([&] {
                std::unique_lock lock(mutex);
                ++running;
                changed.notify_all();
                changed.wait(lock, [&] { return released || running == kWorkers; });
                ++finished;
                changed.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        const bool side_by_side = changed.wait_for(lock, 10s, [&] { return running == kWorkers; });
        released = true;
        changed.notify_all();
        // The burst ends before its mutex and flags go.
        changed.wait(lock, [&] { return finished == kWorkers; });
        ASSERT_TRUE(side_by_side) << "round " << round << ": " << running << " running";
    }
}

// Jobs spaced beyond the linger each find every worker asleep: each wakes the one that went to
// sleep last, so all of them run on the thread that ran the first, never in turn on the others.
TEST(ThreadPool, ALoneJobWakesTheWorkerThatSleptLast) {
    ThreadPool pool(4);
    std::set<std::thread::id> threads;
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(ThreadPool::kLinger * 10);
        std::promise<std::thread::id> ran;
        pool.submit([&] { ran.set_value(std::this_thread::get_id()); });
        threads.insert(ran.get_future().get());
    }
    EXPECT_EQ(threads.size(), 1u);
}

}  // namespace
