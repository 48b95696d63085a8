#include "store/planning/plan_update.h"

#include <set>
#include <string>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/habits/habit_schedule.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"
#include "store/validation.h"
#include "time/calendar_date.h"

namespace {

constexpr std::string_view kItemFilter =
    " WHERE p.is_summary=0 AND p.removed=0 AND p.id=? AND t.id=? AND p.owner_id=?";
constexpr std::string_view kItemUpdate =
    "UPDATE daily_plan_items SET is_focus=?,estimated_minutes=?,focus_rank=?,"
    "day_period=COALESCE(?,day_period),day_rank=COALESCE(?,day_rank) WHERE id=? AND owner_id=?";
constexpr std::string_view kTaskVersionUpdate =
    "UPDATE tasks SET version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kRuleSelect =
    "SELECT s.* FROM habit_schedules s JOIN habits h ON h.id=s.habit_id WHERE h.owner_id=? AND "
    "h.id=? AND h.deleted_at IS NULL AND s.effective_from<=? AND (s.effective_until IS NULL OR "
    "s.effective_until>?)";
constexpr std::string_view kCheckedIn =
    "SELECT EXISTS(SELECT 1 FROM habit_entries WHERE habit_id=? AND local_date=? AND status IS "
    "NOT NULL)";
constexpr std::string_view kPlacementVersion =
    "SELECT version FROM habit_daily_plans WHERE habit_id=? AND local_date=?";
constexpr std::string_view kPlacementUpsert =
    "INSERT INTO habit_daily_plans(habit_id,local_date,day_period,day_rank) VALUES(?,?,?,?) ON "
    "CONFLICT(habit_id,local_date) DO UPDATE SET day_period=excluded.day_period,"
    "day_rank=excluded.day_rank,version=habit_daily_plans.version+1";

bool is_day_period(std::string_view period) {
    return period == "morning" || period == "afternoon" || period == "evening";
}

bool is_open_status(std::string_view status) {
    return status == "todo" || status == "in_progress" || status == "blocked";
}

// The value rules of the task changes, checked before the database is touched.
bool plan_values_valid(const std::vector<PlanChange>& changes) {
    std::set<std::string_view> seen;
    for (const auto& change : changes) {
        if (!seen.insert(change.plan_id).second) return false;
        if (change.expected_version < 0 || change.focus_rank < 0) return false;
        if (change.day_rank && *change.day_rank < 0) return false;
        if (change.day_period && !is_day_period(*change.day_period)) return false;
        if (change.estimated_minutes &&
            (*change.estimated_minutes < 1 || *change.estimated_minutes > 1440)) {
            return false;
        }
    }
    return true;
}

StoreResult<void> apply_task_change(Connection& connection, const OpenDatabase& database,
                                    const PlanCommand& command, const PlanChange& change) {
    auto before = read_one_day_row(connection, kItemFilter, change.plan_id, change.task_id,
                                   database.owner_id);
    if (!before) return tl::unexpected(before.error());
    if (before->version != change.expected_version || before->execution_date != command.date ||
        !is_open_status(before->status)) {
        return fail(StoreError::state_conflict());
    }
    if (auto done = run_statement(connection, kItemUpdate, change.is_focus,
                                  change.estimated_minutes, change.focus_rank, change.day_period,
                                  change.day_rank, change.plan_id, database.owner_id);
        !done)
        return done;
    if (auto done =
            run_statement(connection, kTaskVersionUpdate, change.task_id, database.owner_id);
        !done)
        return done;
    payload::Json event = payload::Json::object();
    event["after"] = payload::to_value(change);
    event["before"] = payload::to_value(*before);
    event["operationId"] = command.operation_id;
    const std::string event_id = new_uuid_v4();
    const std::string event_text = payload::write_json(event);
    return insert_event(connection, database.owner_id,
                        EventRow{.table = EventTable::domain_events,
                                 .id = event_id,
                                 .kind = "plan_updated",
                                 .subject = change.task_id,
                                 .occurred_at = command.occurred_at,
                                 .payload = event_text});
}

StoreResult<void> apply_habit_change(Connection& connection, const OpenDatabase& database,
                                     const PlanCommand& command, date::year_month_day day,
                                     const HabitPlanChange& change) {
    auto rule = connection.prepare(kRuleSelect);
    if (!rule) return tl::unexpected(rule.error());
    rule->bind_all(database.owner_id, change.habit_id, command.date, command.date);
    auto found = rule->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found) return fail(StoreError::state_conflict());
    auto schedule = decode_habit_schedule_row(*rule);
    if (!schedule) return tl::unexpected(schedule.error());
    if (!habit_due_on(*schedule, day)) return fail(StoreError::state_conflict());

    auto checked = connection.prepare(kCheckedIn);
    if (!checked) return tl::unexpected(checked.error());
    checked->bind_all(change.habit_id, command.date);
    if (auto one = checked->step_one(); !one) return tl::unexpected(one.error());
    auto checked_in = checked->boolean(0);
    if (!checked_in) return tl::unexpected(checked_in.error());
    if (*checked_in) return fail(StoreError::state_conflict());

    auto placement = connection.prepare(kPlacementVersion);
    if (!placement) return tl::unexpected(placement.error());
    placement->bind_all(change.habit_id, command.date);
    auto placed = placement->step();
    if (!placed) return tl::unexpected(placed.error());
    if (*placed) {
        auto version = placement->integer(0);
        if (!version) return tl::unexpected(version.error());
        if (!change.expected_version || *change.expected_version != *version) {
            return fail(StoreError::state_conflict());
        }
    } else if (change.expected_version) {
        return fail(StoreError::state_conflict());
    }

    if (auto done = run_statement(connection, kPlacementUpsert, change.habit_id, command.date,
                                  change.day_period, change.day_rank);
        !done)
        return done;
    payload::Json event = payload::Json::object();
    event["change"] = payload::to_value(change);
    event["kind"] = "arranged";
    const std::string event_id = command.operation_id + ":" + change.habit_id;
    const std::string event_text = payload::write_json(event);
    return insert_event(connection, database.owner_id,
                        EventRow{.table = EventTable::habit_events,
                                 .id = event_id,
                                 .subject = change.habit_id,
                                 .occurred_at = command.occurred_at,
                                 .payload = event_text,
                                 .local_date = command.date});
}

}  // namespace

StoreResult<void> update_day_plan(OpenDatabase& database, const PlanCommand& command) {
    if (auto valid = validate_operation_stamp(command.operation_id, command.occurred_at); !valid)
        return valid;
    if (auto valid = parse_iso_date(command.date); !valid) return valid;
    if (command.changes.empty() && command.habit_changes.empty()) {
        return store_failure("Invalid plan changes");
    }
    if (!plan_values_valid(command.changes)) return store_failure("Invalid plan values");
    const std::string payload_text = payload::write_text(command);
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = "update_plan",
                             .payload = payload_text,
                             .created_at = command.occurred_at};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            for (const auto& change : command.changes) {
                TRY(apply_task_change(connection, database, command, change));
            }
            const auto day = TRY(parse_calendar_date(command.date));
            std::set<std::string_view> seen;
            for (const auto& change : command.habit_changes) {
                const bool valid = seen.insert(change.habit_id).second && change.day_rank >= 1 &&
                                   (!change.expected_version || *change.expected_version >= 0) &&
                                   is_day_period(change.day_period);
                if (!valid) return fail(StoreError::user("习惯安排无效"));
                TRY(apply_habit_change(connection, database, command, day, change));
            }
            return {};
        },
        no_answer);
}
