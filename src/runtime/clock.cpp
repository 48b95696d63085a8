#include "runtime/clock.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<std::int64_t> g_fixed_ns{0};
std::mutex g_pause_lock;
std::optional<PauseRule> g_pause_rule;
}  // namespace

Instant current_time() {
    if (g_fixed.load(std::memory_order_acquire)) {
        return Instant(std::chrono::nanoseconds(g_fixed_ns.load(std::memory_order_relaxed)));
    }
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

void set_fixed_time(std::optional<Instant> fixed) {
    if (fixed) {
        g_fixed_ns.store(fixed->time_since_epoch().count(), std::memory_order_relaxed);
        g_fixed.store(true, std::memory_order_release);
    } else {
        g_fixed.store(false, std::memory_order_release);
    }
}

void set_pause_rule(std::optional<PauseRule> rule) {
    std::lock_guard lock(g_pause_lock);
    g_pause_rule = std::move(rule);
}

std::chrono::milliseconds pause_length(std::chrono::milliseconds asked) {
    std::optional<PauseRule> rule;
    {
        std::lock_guard lock(g_pause_lock);
        rule = g_pause_rule;
    }
    // Called outside the lock, so that a rule may set another.
    return rule ? (*rule)(asked) : asked;
}
