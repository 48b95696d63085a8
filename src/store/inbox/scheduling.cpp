#include "store/inbox/scheduling.h"

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/inbox/inbox_payloads.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/validation.h"
#include "time/calendar_date.h"
#include "time/time_zones.h"

namespace {

// Waiting tasks (status "todo" with the waiting flag) are not scheduled.
constexpr std::string_view kScheduleEligible =
    "SELECT EXISTS(SELECT 1 FROM tasks t WHERE t.id=? AND t.owner_id=? AND t.version=? AND "
    "t.parent_task_id IS NULL AND t.status IN('todo','in_progress','blocked') AND t.waiting=0 "
    "AND NOT EXISTS(SELECT 1 FROM daily_plan_items p WHERE p.task_id=t.id AND "
    "p.owner_id=t.owner_id AND p.is_summary=0 AND p.removed=0))";
constexpr std::string_view kDefaultEstimate =
    "SELECT default_estimated_minutes FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kScheduleUpsert =
    "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
    "estimated_minutes) VALUES(?,?,?,?,?,?,?) ON CONFLICT(owner_id,task_id,execution_date) DO "
    "UPDATE SET removed=0,is_summary=0,time_zone=excluded.time_zone";
constexpr std::string_view kVersionUpdate =
    "UPDATE tasks SET version=version+1 WHERE id=? AND owner_id=?";

constexpr std::string_view kAcceptEligible =
    "SELECT EXISTS(SELECT 1 FROM tasks t WHERE t.id=? AND t.owner_id=? AND t.version=? AND "
    "t.deleted_at IS NULL AND t.parent_task_id IS NULL AND "
    "t.status IN('todo','in_progress','blocked','waiting') AND (t.project_id IS NULL OR "
    "EXISTS(SELECT 1 FROM projects pr WHERE pr.id=t.project_id AND pr.owner_id=t.owner_id AND "
    "pr.status='active' AND pr.archived_at IS NULL)))";
constexpr std::string_view kPlanValueSelect =
    "SELECT plan_value FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kAcceptInsert =
    "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
    "estimated_minutes,day_period,day_rank) SELECT ?,owner_id,id,?,?,?,"
    "default_estimated_minutes,'morning',(SELECT COALESCE(MAX(day_rank),0)+1 FROM "
    "daily_plan_items WHERE owner_id=? AND execution_date=? AND day_period='morning' AND "
    "removed=0) FROM tasks WHERE id=? AND owner_id=? ON CONFLICT(owner_id,task_id,"
    "execution_date) DO UPDATE SET removed=0,is_summary=0,time_zone=excluded.time_zone";
constexpr std::string_view kPlanValueRestore =
    "UPDATE tasks SET plan_value=?,version=version+1 WHERE id=? AND owner_id=?";

constexpr std::string_view kConversionText = "任务已变化，请重新读取后转换；只安排父任务。";

// The journal rows shared by both operations: the "task_scheduled" event and the outbox row.
JournalEntry schedule_entry(const ScheduleCommand& command, std::string_view kind,
                            std::string_view payload_text) {
    return JournalEntry{.operation_id = command.operation_id,
                        .kind = kind,
                        .payload = payload_text,
                        .created_at = command.occurred_at,
                        .event = EventRow{.table = EventTable::domain_events,
                                          .id = command.operation_id,
                                          .kind = "task_scheduled",
                                          .subject = command.task_id,
                                          .occurred_at = command.occurred_at,
                                          .payload = payload_text}};
}

}  // namespace

StoreResult<void> schedule_task_step(OpenDatabase& database, const ScheduleCommand& command) {
    if (auto valid = validate_operation_stamp(command.operation_id, command.occurred_at); !valid)
        return valid;
    if (auto valid = parse_iso_date(command.execution_date); !valid) return valid;
    if (!parse_uuid(command.task_id) || !parse_uuid(command.plan_id)) {
        return store_failure("Invalid identifier");
    }
    if (!is_time_zone_name(command.time_zone)) return store_failure("Invalid timezone");
    if (command.expected_version < 0) return store_failure("Invalid version");
    const std::string payload_text = payload::write_text(command);

    const std::string_view owner = database.owner_id;
    return run_journaled(
        database, schedule_entry(command, "schedule_task", payload_text),
        [&](Connection& connection) -> StoreResult<void> {
            if (!TRY(query_flag(connection, kScheduleEligible, command.task_id, owner,
                                command.expected_version))) {
                return fail(StoreError::state_conflict());
            }
            auto estimate_select = TRY(connection.prepare(kDefaultEstimate));
            estimate_select.bind_all(command.task_id, owner);
            TRY(estimate_select.step_one());
            const auto estimate = TRY(estimate_select.optional_integer(0));
            TRY(run_statement(connection, kScheduleUpsert, command.plan_id, owner, command.task_id,
                              command.execution_date, command.time_zone, command.occurred_at,
                              estimate));
            return run_statement(connection, kVersionUpdate, command.task_id, owner);
        },
        no_answer);
}

StoreResult<void> accept_suggestion_step(OpenDatabase& database, const ScheduleCommand& command) {
    if (auto valid = validate_operation_stamp(command.operation_id, command.occurred_at); !valid)
        return valid;
    if (auto valid = parse_iso_date(command.execution_date); !valid) return valid;
    if (!parse_uuid(command.task_id)) return store_failure("Invalid task identifier");
    if (!parse_uuid(command.plan_id)) return store_failure("Invalid plan identifier");
    if (!is_time_zone_name(command.time_zone)) return store_failure("Invalid timezone");
    const std::string payload_text = payload::write_text(command);

    const std::string_view owner = database.owner_id;
    return run_journaled(
        database, schedule_entry(command, "accept_suggestion", payload_text),
        [&](Connection& connection) -> StoreResult<void> {
            if (!TRY(query_flag(connection, kAcceptEligible, command.task_id, owner,
                                command.expected_version))) {
                return fail(StoreError::technical(std::string(kConversionText)));
            }
            auto plan_select = TRY(connection.prepare(kPlanValueSelect));
            plan_select.bind_all(command.task_id, owner);
            TRY(plan_select.step_one());
            const auto plan_value = TRY(plan_select.optional_text(0));
            TRY(run_statement(connection, kAcceptInsert, command.plan_id, command.execution_date,
                              command.time_zone, command.occurred_at, owner, command.execution_date,
                              command.task_id, owner));
            return run_statement(connection, kPlanValueRestore, plan_value, command.task_id, owner);
        },
        no_answer);
}
