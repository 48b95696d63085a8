#pragma once
// The day row: one task with one of its plan items, read by one shared query text to which each
// reader appends its own filter (every filter begins with a space).
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/planning/plan_item_view.h"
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

// The day list's membership as one filter: open tasks through their items of the date, completed
// ones through the item and on the date of their active completion; binds owner, date, date.
// SQLite can use no index for its OR across items and completion records, so this form walks every
// plan item of the owner; the list reads `list_day_sql()` below, and the tests keep this text
// as the reference of its rows and order.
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

// The day list in two halves joined by UNION ALL, so that each half has an index to start from
// instead of one OR that makes SQLite walk all of the owner's plan items: open tasks through
// `daily_plan_by_date` (owner, date), completed ones from the owner's active execution records of
// the date through `active_records_by_date` (store/auxiliary_indexes.h), then the primary keys of
// their item and task. The halves are disjoint by status, and a task's active completion names
// one record and that record one item, so every row comes once, as in the single filter above.
// The record's owner term is what lets the index serve the completed half (the schema ties a
// record's owner to its item's); `+p.owner_id` keeps the item's owner test off the indexes, where
// it would again lead SQLite through all of the owner's items. Each half also carries its item's
// creation time, which the list is ordered by (then the item id). Binds ?1 owner, ?2 date.
inline constexpr std::string_view kListDayOpenFilter =
    " WHERE p.owner_id = ?1 AND p.execution_date = ?2 AND t.deleted_at IS NULL AND "
    "p.is_summary=0 AND p.removed=0 AND t.status NOT IN ('completed','cancelled')";
inline constexpr std::string_view kListDayCompletedFilter =
    " JOIN execution_records r ON r.id = t.active_completion_id AND r.plan_id = p.id\n"
    "    WHERE r.owner_id = ?1 AND r.execution_date = ?2 AND r.revoked_at IS NULL AND "
    "+p.owner_id = ?1 AND t.deleted_at IS NULL AND p.is_summary=0 AND p.removed=0 AND "
    "t.status = 'completed'";

// One half of the day list: the day row with `filter`, led by its item's creation time.
inline std::string day_list_half_sql(std::string_view filter) {
    constexpr std::string_view select = "SELECT ";
    static_assert(kDayRowQuery.substr(0, select.size()) == select);
    std::string sql = "SELECT p.created_at AS item_created_at, ";
    sql.append(kDayRowQuery.substr(select.size())).append(filter);
    return sql;
}

inline std::string list_day_sql() {
    return day_list_half_sql(kListDayOpenFilter) + "\n    UNION ALL " +
           day_list_half_sql(kListDayCompletedFilter) + "\n    ORDER BY item_created_at, plan_id";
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

// Every day row of `date` for the owner, in list order (`list_day_sql()`).
StoreResult<std::vector<PlanItemView>> read_day_rows(Connection& connection,
                                                     std::string_view owner_id,
                                                     std::string_view date);

// The day list: `date` checked as a strict calendar date, then one short read job.
StoreResult<std::vector<PlanItemView>> list_day_rows(OpenDatabase& database, std::string_view date);

// The same day list as its compact JSON text, the text `payload::write_text` gives for the list
// of rows; each row is written as it is read, so no list of rows is built first.
StoreResult<std::string> list_day_text(OpenDatabase& database, std::string_view date);
