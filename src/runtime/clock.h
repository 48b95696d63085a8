#pragma once
// The core's one source of "now". Tests fix it; everything else reads the system clock.
#include <chrono>
#include <optional>

using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

Instant current_time();

// Fixes "now" for the whole process (tests only); none restores the system clock.
void set_fixed_time(std::optional<Instant> fixed);
