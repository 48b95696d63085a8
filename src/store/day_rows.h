#pragma once
// The day row: one task with one of its plan items, read by one shared query text to which each
// reader appends its own filter (every filter begins with a space).
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/row_records.h"

inline constexpr std::string_view kDayRowQuery =
    "SELECT t.id AS task_id, p.id AS plan_id, t.title,\n"
    "    t.status_reason,(SELECT status FROM projects WHERE id=t.project_id AND "
    "owner_id=t.owner_id) AS project_status,t.important,t.deadline,p.execution_date, "
    "p.is_focus,p.focus_rank,p.day_period,p.day_rank,p.estimated_minutes, t.created_at, "
    "t.project_id, CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END AS status, t.source, "
    "t.version, t.active_completion_id,\n"
    "    (SELECT execution_date FROM execution_records e WHERE e.id=t.active_completion_id AND "
    "e.revoked_at IS NULL) AS completion_date\n"
    "    FROM tasks t JOIN daily_plan_items p ON p.task_id = t.id AND p.owner_id = t.owner_id";

// The day list's membership filter: open tasks through their items of the date, completed ones
// through the item and on the date of their active completion; binds owner, date, date.
inline constexpr std::string_view kListDayFilter =
    " WHERE p.owner_id = ? AND t.deleted_at IS NULL AND p.is_summary=0 AND p.removed=0 AND "
    "t.status<>'cancelled' AND (\n"
    "                (t.status <> 'completed' AND p.execution_date = ?) OR\n"
    "                (t.status = 'completed' AND EXISTS (\n"
    "                  SELECT 1 FROM execution_records e WHERE e.id=t.active_completion_id\n"
    "                  AND e.plan_id=p.id AND e.execution_date=? AND e.revoked_at IS NULL\n"
    "                ))) ORDER BY p.created_at, p.id";

inline std::string day_row_sql(std::string_view filter) {
    std::string sql;
    sql.reserve(kDayRowQuery.size() + filter.size());
    sql.append(kDayRowQuery).append(filter);
    return sql;
}

// Exactly one day row of the query with `filter`, the arguments bound in order; no row fails
// with the "no rows returned" text.
template <class... Args>
StoreResult<PlanItemView> read_one_day_row(Connection& connection, std::string_view filter,
                                           const Args&... args) {
    auto select = connection.prepare(day_row_sql(filter));
    if (!select) return tl::unexpected(select.error());
    select->bind_all(args...);
    if (auto found = select->step_one(); !found) return tl::unexpected(found.error());
    return read_record<PlanItemView>(*select);
}

struct OpenDatabase;

// Every day row of `date` for the owner, in list order.
StoreResult<std::vector<PlanItemView>> read_day_rows(Connection& connection,
                                                     std::string_view owner_id,
                                                     std::string_view date);

// The day list: `date` checked as a strict calendar date, then one short read job.
StoreResult<std::vector<PlanItemView>> list_day_rows(OpenDatabase& database, std::string_view date);
