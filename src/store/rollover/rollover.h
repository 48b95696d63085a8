#pragma once
// Daily rollover: every unfinished leaf task planned before today is carried onto today.
#include <cstdint>
#include <string_view>

#include "store/store_error.h"

class Connection;

// The rollover input handed over by the productivity dispatcher.
struct RolloverInput {
    std::string_view owner_id;
    std::string_view date;         // today, "%Y-%m-%d"
    std::string_view time_zone;    // the workspace zone
    std::string_view occurred_at;  // the operation's instant
};

// Moves every late task onto `date` inside the caller's open transaction (the caller commits).
// Gives the number of tasks moved, each with one "plan_updated" event.
StoreResult<std::int64_t> roll_over_daily_plan(Connection& connection, const RolloverInput& input);
