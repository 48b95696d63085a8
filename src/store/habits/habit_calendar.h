#pragma once
// What the habit operations share beyond the schedule routines: the workspace zone as they read
// it, and day arithmetic that stays inside the four-digit calendar.
#include <date/date.h>

#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

class Connection;

// The owner's stored workspace zone, or none without a row.
StoreResult<std::optional<std::string>> stored_workspace_zone(Connection& connection,
                                                              std::string_view owner_id);

// `day` moved by `offset` days; "Invalid calendar date" when the result leaves the years
// 0000-9999, so no date outside the "%Y-%m-%d" form is ever written or compared.
StoreResult<date::sys_days> add_calendar_days(date::sys_days day, int offset);

// "%Y-%m-%d".
std::string calendar_date_text(date::sys_days day);

// Monday = 0 ... Sunday = 6.
int weekday_index(date::sys_days day);
