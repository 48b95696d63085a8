#pragma once
// The daily rollover: every unfinished leaf task planned before today is carried onto today.
// It runs as a "rollover" action of the productivity command (store/productivity/day_start.h).
#include <cstdint>
#include <optional>
#include <string_view>

#include "payload/time_value.h"
#include "store/store_error.h"

class Connection;

// The rollover input handed over by the productivity command.
struct RolloverInput {
    std::string_view owner_id;
    std::string_view date;         // today, "%Y-%m-%d"
    std::string_view time_zone;    // the workspace zone
    std::string_view occurred_at;  // the operation's instant
};

// The rollover's candidates, binding owner, today, today: the live, unfinished leaf tasks outside
// inactive projects that have an instant plan, a plan dated before today, or an open item before
// today. Its owner, deleted and status terms are those of the `open_tasks_by_owner` index
// (store/auxiliary_indexes.h), so the read walks the owner's open tasks only. The child test
// names the owner so that it runs on the (owner, parent) index: without it every task scans the
// whole table.
inline constexpr std::string_view kRolloverCandidatesQuery =
    "SELECT t.id,t.plan_value FROM tasks t WHERE t.owner_id=? AND t.deleted_at IS NULL\n"
    "             AND t.status NOT IN ('completed','cancelled')\n"
    "             AND NOT EXISTS(SELECT 1 FROM tasks c WHERE c.owner_id=t.owner_id AND "
    "c.parent_task_id=t.id AND "
    "c.deleted_at IS NULL)\n"
    "             AND NOT EXISTS(SELECT 1 FROM projects p WHERE p.id=t.project_id AND "
    "(p.deleted_at IS NOT NULL OR p.archived_at IS NOT NULL OR p.canceled=1 OR "
    "p.status<>'active'))\n"
    "             AND ((t.plan_value IS NOT NULL AND (json_extract(t.plan_value,'$.kind')="
    "'instant' OR json_extract(t.plan_value,'$.date')<?))\n"
    "               OR EXISTS(SELECT 1 FROM daily_plan_items p WHERE p.owner_id=t.owner_id AND "
    "p.task_id=t.id AND p.removed=0 AND p.is_summary=0 AND p.execution_date<?))";

// The workspace zone, "UTC" while the workspace has no settings row.
StoreResult<std::string> read_workspace_zone(Connection& connection, std::string_view owner_id);

// Moves every late task onto `date` inside the caller's open transaction (the caller commits).
// Gives the number of tasks moved, each with one "plan_updated" event.
StoreResult<std::int64_t> roll_over_daily_plan(Connection& connection, const RolloverInput& input);

// The value placed on `date`: a date becomes that date; an instant keeps its wall-clock time of
// day in `zone` (the earlier instant where the time occurs twice, the first existing minute up
// to 180 minutes later where it falls into a gap), or becomes the date when no minute fits.
StoreResult<TimeValue> move_time_value_to_date(const TimeValue& value, std::string_view date,
                                               std::string_view zone);
