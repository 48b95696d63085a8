#pragma once
// A day's capacity (minutes available, 0 to 1440, or none) under its own version, and the
// day's load: the sum of the estimates of its plan items and how many have none.
#include <string_view>

#include "store/planning/planning_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

StoreResult<void> set_day_capacity(OpenDatabase& database, const CapacityCommand& command);

// Two short reads, not one transaction: capacity and load may come from two moments.
StoreResult<CapacitySummary> read_day_load(OpenDatabase& database, std::string_view date);
