#pragma once
// The start of a day list: the first list of a workspace without a zone stores the device's
// zone, and every list first runs the daily rollover. Both are productivity operations.
#include <string_view>

#include "store/store_error.h"

struct OpenDatabase;

// Stores `device_zone` as the workspace zone when the workspace has none yet, recording a
// "zone" productivity operation. "USER:无法识别设备时区" for a name outside the zone database.
StoreResult<void> store_default_workspace_zone(OpenDatabase& database,
                                               std::string_view device_zone);

// Runs a "rollover" operation for today in the workspace zone, under a fresh operation id.
StoreResult<void> run_daily_rollover(OpenDatabase& database);
