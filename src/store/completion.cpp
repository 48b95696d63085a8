#include "store/completion.h"

#include "payload/payload.h"
#include "store/day_rows.h"
#include "store/open_database.h"
#include "store/planning/operation_replay.h"
#include "store/planning/planning_payloads.h"
#include "store/projects/completion_step.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kLeafCheck =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE owner_id=? AND parent_task_id=?)";
constexpr std::string_view kCurrentRowFilter =
    " WHERE p.is_summary=0 AND p.removed=0 AND p.id=? AND t.id=? AND t.owner_id=?";
constexpr std::string_view kEventInsert =
    "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) VALUES "
    "(?,?,?,?,?,?)";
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
        return store_failure("Invalid completion command");
    }
    const std::string payload = payload::write_text(command);
    const std::string_view outbox_kind = completing ? "complete_task" : "undo_completion";
    const std::string_view event_kind = completing ? "task_completed" : "task_completion_undone";
    const std::string_view owner = database.owner_id;

    return in_transaction(*database.pool, [&](Connection& connection) -> StoreResult<PlanItemView> {
        auto replayed =
            check_operation_replay(connection, owner, command.operation_id, outbox_kind, payload);
        if (!replayed) return tl::unexpected(replayed.error());
        if (!*replayed) {
            auto has_children = query_flag(connection, kLeafCheck, owner, command.task_id);
            if (!has_children) return tl::unexpected(has_children.error());
            if (*has_children) return store_failure("SUMMARY_TASK");

            auto current = read_one_day_row(connection, kCurrentRowFilter, command.plan_id,
                                            command.task_id, owner);
            if (!current) return tl::unexpected(current.error());
            if (!state_matches(*current, command, completing)) {
                return store_failure("STATE_CONFLICT");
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
            if (auto done = complete_task_step(connection, step); !done) {
                return tl::unexpected(done.error());
            }
            if (auto done =
                    run_statement(connection, kEventInsert, command.operation_id, owner,
                                  command.task_id, event_kind, command.occurred_at, payload);
                !done)
                return tl::unexpected(done.error());
            if (auto done = append_sync_outbox({owner, database.device_id}, connection,
                                               command.operation_id, outbox_kind, payload,
                                               command.occurred_at);
                !done)
                return tl::unexpected(done.error());
        }
        return read_one_day_row(connection, kAnswerFilter, command.plan_id, owner);
    });
}
