#include "store/planning/completion.h"

#include "payload/payload.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"
#include "store/projects/completion_step.h"
#include "store/validation.h"

namespace {

// Only live children make a summary task; those in the trash do not count.
constexpr std::string_view kLeafCheck =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE owner_id=? AND parent_task_id=? AND deleted_at IS "
    "NULL)";
constexpr std::string_view kCurrentRowFilter =
    " WHERE p.is_summary=0 AND p.removed=0 AND p.id=? AND t.id=? AND t.owner_id=?";
constexpr std::string_view kAnswerFilter = " WHERE p.id=? AND t.owner_id=?";

// The task must still be as the page showed it: same version, and a status the action leaves.
bool state_matches(const PlanItemView& row, const CompletionCommand& command, bool completing) {
    if (row.version != command.expected_version) return false;
    if (completing) {
        const bool open =
            row.status == "todo" || row.status == "in_progress" || row.status == "blocked";
        return open && !command.completion_id;
    }
    return row.status == "completed" && row.active_completion_id && command.completion_id &&
           *row.active_completion_id == *command.completion_id;
}

}  // namespace

StoreResult<PlanItemView> change_task_completion(OpenDatabase& database,
                                                 const CompletionCommand& command) {
    if (auto valid = check_execution_date_matches_event(
            command.operation_id, command.task_id, command.plan_id, command.execution_date,
            command.time_zone, command.occurred_at, true);
        !valid) {
        return tl::unexpected(valid.error());
    }
    const bool completing = command.action == "complete";
    if (command.expected_version < 0 || (!completing && command.action != "undo")) {
        return fail(StoreError::technical("Invalid completion command"));
    }
    const std::string payload = payload::write_text(command);
    const std::string_view outbox_kind = completing ? "complete_task" : "undo_completion";
    const std::string_view event_kind = completing ? "task_completed" : "task_completion_undone";
    const std::string_view owner = database.owner_id;

    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = outbox_kind,
                             .payload = payload,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::domain_events,
                                               .id = command.operation_id,
                                               .kind = event_kind,
                                               .subject = command.task_id,
                                               .occurred_at = command.occurred_at,
                                               .payload = payload}};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            if (TRY(query_flag(connection, kLeafCheck, owner, command.task_id))) {
                return fail(StoreError::coded("SUMMARY_TASK"));
            }
            const PlanItemView current = TRY(read_one_day_row(
                connection, kCurrentRowFilter, command.plan_id, command.task_id, owner));
            if (!state_matches(current, command, completing)) {
                return fail(StoreError::state_conflict());
            }
            CompletionStep step;
            step.owner_id = owner;
            step.task_id = command.task_id;
            step.plan_id = command.plan_id;
            step.status = completing ? "completed" : "todo";
            step.operation_id = command.operation_id;
            step.execution_date = command.execution_date;
            step.time_zone = command.time_zone;
            step.occurred_at = command.occurred_at;
            step.allow_summary = false;
            return complete_task_step(connection, step);
        },
        [&](Connection& connection) {
            return read_one_day_row(connection, kAnswerFilter, command.plan_id, owner);
        });
}
