#pragma once
// The core's one source of "now" and of the background tasks' pauses. Tests fix them;
// everything else reads the system clock and waits as asked.
#include <chrono>
#include <functional>
#include <optional>

using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

Instant current_time();

// Fixes "now" for the whole process (tests only); none restores the system clock.
void set_fixed_time(std::optional<Instant> fixed);

// The waits of the background tasks go through here, so that a test can see each wait a task
// asks for and choose the one it takes (the thread's wait stays stoppable). Without a rule each
// wait is as asked; none removes the rule.
using PauseRule = std::function<std::chrono::milliseconds(std::chrono::milliseconds asked)>;
void set_pause_rule(std::optional<PauseRule> rule);
std::chrono::milliseconds pause_length(std::chrono::milliseconds asked);
