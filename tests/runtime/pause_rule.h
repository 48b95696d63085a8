#pragma once
// The background tasks' pauses in tests. Every test starts with the tasks held (each pause lasts
// a day, the first included, so the sync task started by the setup step never runs a pass);
// a test that runs the task sets a rule of its own for its duration.
#include <chrono>
#include <utility>

#include "runtime/clock.h"

namespace runtime_test {

inline constexpr std::chrono::milliseconds kHeldPause = std::chrono::hours(24);

inline PauseRule held_pauses() {
    return [](std::chrono::milliseconds) { return kHeldPause; };
}

// Sets `rule` while alive, then holds the tasks again.
class PauseRuleScope {
  public:
    explicit PauseRuleScope(PauseRule rule) { set_pause_rule(std::move(rule)); }
    ~PauseRuleScope() { set_pause_rule(held_pauses()); }
    PauseRuleScope(const PauseRuleScope&) = delete;
    PauseRuleScope& operator=(const PauseRuleScope&) = delete;
};

}  // namespace runtime_test
