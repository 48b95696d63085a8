#include "store/inbox/scheduling.h"

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/inbox/inbox_payloads.h"
#include "store/open_database.h"
#include "store/planning/operation_replay.h"
#include "store/validation.h"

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
constexpr std::string_view kEventInsert =
    "INSERT INTO domain_events VALUES(?,?,?,'task_scheduled',?,?)";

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

// The event and the outbox row shared by both operations.
StoreResult<void> journal(Connection& connection, const OpenDatabase& database,
                          const ScheduleCommand& command, std::string_view kind,
                          std::string_view payload_text) {
    if (auto done = run_statement(connection, kEventInsert, command.operation_id, database.owner_id,
                                  command.task_id, command.occurred_at, payload_text);
        !done)
        return done;
    const OutboxProfile profile{database.owner_id, database.device_id};
    return append_sync_outbox(profile, connection, command.operation_id, kind, payload_text,
                              command.occurred_at);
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

    return in_transaction(*database.pool, [&](Connection& connection) -> StoreResult<void> {
        auto replayed = check_operation_replay(connection, database.owner_id, command.operation_id,
                                               "schedule_task", payload_text);
        if (!replayed) return tl::unexpected(replayed.error());
        if (*replayed) return {};
        auto eligible = query_flag(connection, kScheduleEligible, command.task_id,
                                   database.owner_id, command.expected_version);
        if (!eligible) return tl::unexpected(eligible.error());
        if (!*eligible) return store_failure("STATE_CONFLICT");

        auto estimate_select = connection.prepare(kDefaultEstimate);
        if (!estimate_select) return tl::unexpected(estimate_select.error());
        estimate_select->bind_all(command.task_id, database.owner_id);
        if (auto one = estimate_select->step_one(); !one) return tl::unexpected(one.error());
        auto estimate = estimate_select->optional_integer(0);
        if (!estimate) return tl::unexpected(estimate.error());

        if (auto done = run_statement(connection, kScheduleUpsert, command.plan_id,
                                      database.owner_id, command.task_id, command.execution_date,
                                      command.time_zone, command.occurred_at, *estimate);
            !done)
            return done;
        if (auto done =
                run_statement(connection, kVersionUpdate, command.task_id, database.owner_id);
            !done)
            return done;
        return journal(connection, database, command, "schedule_task", payload_text);
    });
}

StoreResult<void> accept_suggestion_step(OpenDatabase& database, const ScheduleCommand& command) {
    if (auto valid = validate_operation_stamp(command.operation_id, command.occurred_at); !valid)
        return valid;
    if (auto valid = parse_iso_date(command.execution_date); !valid) return valid;
    if (!parse_uuid(command.task_id)) return store_failure("Invalid task identifier");
    if (!parse_uuid(command.plan_id)) return store_failure("Invalid plan identifier");
    if (!is_time_zone_name(command.time_zone)) return store_failure("Invalid timezone");
    const std::string payload_text = payload::write_text(command);

    return in_transaction(*database.pool, [&](Connection& connection) -> StoreResult<void> {
        auto replayed = check_operation_replay(connection, database.owner_id, command.operation_id,
                                               "accept_suggestion", payload_text);
        if (!replayed) return tl::unexpected(replayed.error());
        if (*replayed) return {};
        auto eligible = query_flag(connection, kAcceptEligible, command.task_id, database.owner_id,
                                   command.expected_version);
        if (!eligible) return tl::unexpected(eligible.error());
        if (!*eligible) return store_failure(std::string(kConversionText));

        auto plan_select = connection.prepare(kPlanValueSelect);
        if (!plan_select) return tl::unexpected(plan_select.error());
        plan_select->bind_all(command.task_id, database.owner_id);
        if (auto one = plan_select->step_one(); !one) return tl::unexpected(one.error());
        auto plan_value = plan_select->optional_text(0);
        if (!plan_value) return tl::unexpected(plan_value.error());

        if (auto done =
                run_statement(connection, kAcceptInsert, command.plan_id, command.execution_date,
                              command.time_zone, command.occurred_at, database.owner_id,
                              command.execution_date, command.task_id, database.owner_id);
            !done)
            return done;
        if (auto done = run_statement(connection, kPlanValueRestore, *plan_value, command.task_id,
                                      database.owner_id);
            !done)
            return done;
        return journal(connection, database, command, "accept_suggestion", payload_text);
    });
}
