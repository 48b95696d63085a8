#include "store/planning/capture.h"

#include "payload/payload.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kTaskInsert =
    "INSERT INTO tasks(id, owner_id, title, status, source, created_at)\n"
    "            VALUES (?, ?, ?, 'todo', 'temporary', ?)";
constexpr std::string_view kPlanInsert =
    "INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, time_zone, created_at)\n"
    "            VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kRowFilter = " WHERE p.id = ? AND p.owner_id = ?";
constexpr std::string_view kCaptureReused =
    "An operation identifier cannot be reused for different content";

}  // namespace

StoreResult<PlanItemView> capture_task_step(OpenDatabase& database, const CaptureCommand& command) {
    const std::string payload = payload::write_text(command);
    const std::string_view owner = database.owner_id;
    JournalEntry entry{.operation_id = command.operation_id,
                       .kind = "capture_task",
                       .payload = payload,
                       .created_at = command.occurred_at,
                       .event = EventRow{.table = EventTable::domain_events,
                                         .id = command.operation_id,
                                         .kind = "task_captured",
                                         .subject = command.task_id,
                                         .occurred_at = command.occurred_at,
                                         .payload = payload},
                       .reuse_text = kCaptureReused};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const std::string_view title = trim_unicode_white_space(command.title);
            TRY(run_statement(connection, kTaskInsert, command.task_id, owner, title,
                              command.occurred_at));
            return run_statement(connection, kPlanInsert, command.plan_id, owner, command.task_id,
                                 command.execution_date, command.time_zone, command.occurred_at);
        },
        [&](Connection& connection) {
            return read_one_day_row(connection, kRowFilter, command.plan_id, owner);
        });
}

StoreResult<PlanItemView> capture_task_on_its_day(OpenDatabase& database,
                                                  const CaptureCommand& command) {
    TRY(validate_capture_title(CaptureFields{command.operation_id, command.task_id, command.plan_id,
                                             command.title, command.execution_date,
                                             command.time_zone, command.occurred_at}));
    return capture_task_step(database, command);
}

StoreResult<PlanItemView> capture_task_on_any_date(OpenDatabase& database,
                                                   const CaptureCommand& command) {
    // The text is technical, not a user sentence: the command answers its retry sentence.
    if (trim_unicode_white_space(command.title).empty()) {
        return fail(StoreError::technical("请填写任务标题"));
    }
    TRY(check_execution_date_matches_event(command.operation_id, command.task_id, command.plan_id,
                                           command.execution_date, command.time_zone,
                                           command.occurred_at, false));
    return capture_task_step(database, command);
}
