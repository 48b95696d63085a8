#include "runtime/clock.h"

#include <atomic>

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<std::int64_t> g_fixed_ns{0};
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
