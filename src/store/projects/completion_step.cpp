/*
 * Writes a task's new status and keeps its execution records in line with it. complete_task_step
 * is the entry; it runs write_completion_step and converts its error. For a leaf, the old active
 * record is revoked, or a completion gets a plan item from completion_plan_item, then a new
 * record, then the task's pointer to it. A task with live subtasks only has its status and reason
 * written, and only if the caller allows it. Both paths end by writing back plan_value and setting
 * completed_at.
 */
#include "store/projects/completion_step.h"

#include <string>

#include "platform/uuid.h"
#include "store/database.h"

namespace {

constexpr std::string_view kPredecessorText = "USER:前置任务尚未完成，请先完成前置任务";

// For other statuses the stored reason becomes an empty string, so an old explanation does not
// outlast the state it explained.
bool keeps_reason(std::string_view status) { return status == "blocked" || status == "cancelled"; }

bool needs_finished_predecessors(std::string_view status) {
    return status == "in_progress" || status == "completed";
}

// Only 'completed' satisfies a link. With one predecessor completed and another cancelled, the
// cancelled one is still found and the step is refused.
StoreResult<void> check_predecessors(Connection& connection, const CompletionStep& step) {
    auto unfinished = query_flag(
        connection,
        "SELECT EXISTS(SELECT 1 FROM task_dependencies d JOIN tasks p ON p.id=d.predecessor_id "
        "AND p.owner_id=d.owner_id WHERE d.task_id=? AND d.owner_id=? AND p.status<>'completed')",
        step.task_id, step.owner_id);
    if (!unfinished) return tl::unexpected(unfinished.error());
    if (*unfinished) return store_failure(std::string(kPredecessorText));
    return {};
}

// The plan item a completion belongs to: the given or newest open item, else the item of the
// completion's day, inserted (or revived) and hidden again for a loose task never planned.
StoreResult<std::string> completion_plan_item(Connection& connection, const CompletionStep& step,
                                              const std::optional<std::string>& plan_value) {
    // The plan id is bound twice: when it is null the filter drops out and the newest open item
    // wins, otherwise only that item matches. A given item that is removed or a summary gives no
    // row, and the day's item below is used instead.
    auto open_item = connection.prepare(
        "SELECT id FROM daily_plan_items WHERE task_id=? AND owner_id=? AND is_summary=0 AND "
        "removed=0 AND (? IS NULL OR id=?) ORDER BY created_at DESC LIMIT 1");
    if (!open_item) return tl::unexpected(open_item.error());
    open_item->bind_all(step.task_id, step.owner_id, step.plan_id, step.plan_id);
    auto found = open_item->step();
    if (!found) return tl::unexpected(found.error());
    if (*found) return open_item->text(0);

    // Used only if a row is really inserted; on a conflict the existing item keeps its own id.
    const std::string new_id = new_uuid_v4();
    // The estimate is copied from the task on insert, while a conflict on owner, task and day only
    // makes the existing item open again and leaves its estimate alone.
    if (auto inserted = run_statement(
            connection,
            "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
            "estimated_minutes) SELECT ?,?,?,?,?,?,default_estimated_minutes FROM tasks WHERE "
            "id=? AND owner_id=? ON CONFLICT(owner_id,task_id,execution_date) DO UPDATE SET "
            "removed=0,is_summary=0",
            new_id, step.owner_id, step.task_id, step.execution_date, step.time_zone,
            step.occurred_at, step.task_id, step.owner_id);
        !inserted) {
        return tl::unexpected(inserted.error());
    }
    // Looks the item up by its day, because new_id is wrong when the insert met an existing row.
    auto day_item = connection.prepare(
        "SELECT id FROM daily_plan_items WHERE owner_id=? AND task_id=? AND execution_date=?");
    if (!day_item) return tl::unexpected(day_item.error());
    day_item->bind_all(step.owner_id, step.task_id, step.execution_date);
    if (auto one = day_item->step_one(); !one) return tl::unexpected(one.error());
    auto item_id = day_item->text(0);
    if (!item_id) return item_id;
    // The execution record needs an item to point at, but a loose task without a plan should not
    // show one. Completing such a task, reopening it and completing it again on the same day
    // reuses one item: it is hidden, not found as open, revived by the conflict clause, then
    // hidden again.
    if (!plan_value) {
        if (auto hidden =
                run_statement(connection,
                              "UPDATE daily_plan_items SET removed=1 WHERE id=? AND owner_id=? "
                              "AND EXISTS(SELECT 1 FROM tasks WHERE id=? AND owner_id=? AND "
                              "project_id IS NULL)",
                              *item_id, step.owner_id, step.task_id, step.owner_id);
            !hidden) {
            return tl::unexpected(hidden.error());
        }
    }
    return item_id;
}

StoreResult<void> write_completion_step(Connection& connection, const CompletionStep& step) {
    // Read before any write, both to decide whether a new plan item is hidden and to restore the
    // value in the closing update.
    auto plan_select = connection.prepare("SELECT plan_value FROM tasks WHERE id=? AND owner_id=?");
    if (!plan_select) return tl::unexpected(plan_select.error());
    plan_select->bind_all(step.task_id, step.owner_id);
    if (auto one = plan_select->step_one(); !one) return tl::unexpected(one.error());
    auto plan_value = plan_select->optional_text(0);
    if (!plan_value) return tl::unexpected(plan_value.error());

    // A child in the trash is no child: the task is a summary only while one is live.
    auto has_children = query_flag(connection,
                                   "SELECT EXISTS(SELECT 1 FROM tasks WHERE owner_id=? AND "
                                   "parent_task_id=? AND deleted_at IS NULL)",
                                   step.owner_id, step.task_id);
    if (!has_children) return tl::unexpected(has_children.error());
    const std::string_view reason = keeps_reason(step.status) ? step.reason : std::string_view();
    const bool completing = step.status == "completed";

    if (*has_children) {
        // Refused before anything is written. apply_task_status tests for live subtasks with the
        // same condition first, so it takes its own path for such tasks.
        if (!step.allow_summary) return fail(StoreError::coded("SUMMARY_TASK"));
        if (needs_finished_predecessors(step.status)) {
            if (auto ok = check_predecessors(connection, step); !ok) return ok;
        }
        // Leaves active_completion_id alone and adds no execution record, even for "completed".
        if (auto updated =
                run_statement(connection,
                              "UPDATE tasks SET status=?,status_reason=?,version=version+1 "
                              "WHERE id=? AND owner_id=?",
                              step.status, reason, step.task_id, step.owner_id);
            !updated) {
            return updated;
        }
    } else {
        if (needs_finished_predecessors(step.status)) {
            if (auto ok = check_predecessors(connection, step); !ok) return ok;
        }
        auto active_select =
            connection.prepare("SELECT active_completion_id FROM tasks WHERE id=? AND owner_id=?");
        if (!active_select) return tl::unexpected(active_select.error());
        active_select->bind_all(step.task_id, step.owner_id);
        if (auto one = active_select->step_one(); !one) return tl::unexpected(one.error());
        auto active = active_select->optional_text(0);
        if (!active) return tl::unexpected(active.error());
        if (*active) {
            // A second completion would leave two unrevoked records while the task can point at
            // only one.
            if (completing) return fail(StoreError::state_conflict());
            // The record is marked, not deleted, so undo_task_status can revive it by clearing
            // revoked_at. The last condition keeps the time of an earlier revocation.
            if (auto revoked =
                    run_statement(connection,
                                  "UPDATE execution_records SET revoked_at=? WHERE id=? AND "
                                  "owner_id=? AND revoked_at IS NULL",
                                  step.occurred_at, **active, step.owner_id);
                !revoked) {
                return revoked;
            }
        }
        if (completing) {
            // Comes before the record, which stores the id of this item.
            auto item = completion_plan_item(connection, step, *plan_value);
            if (!item) return tl::unexpected(item.error());
            if (auto recorded =
                    run_statement(connection,
                                  "INSERT INTO execution_records(id,owner_id,task_id,plan_id,"
                                  "execution_date,time_zone,occurred_at) VALUES(?,?,?,?,?,?,?)",
                                  step.operation_id, step.owner_id, step.task_id, *item,
                                  step.execution_date, step.time_zone, step.occurred_at);
                !recorded) {
                return recorded;
            }
        }
        // The same id names the new record and the task's pointer. Any other status clears the
        // pointer, matching the revocation above.
        const std::optional<std::string_view> active_id =
            completing ? std::optional(step.operation_id) : std::nullopt;
        if (auto updated =
                run_statement(connection,
                              "UPDATE tasks SET status=?,status_reason=?,active_completion_id=?,"
                              "version=version+1 WHERE id=? AND owner_id=?",
                              step.status, reason, active_id, step.task_id, step.owner_id);
            !updated) {
            return updated;
        }
    }

    // Applies to both paths: completing sets the time, any other status clears it. The version was
    // already raised by the status update, so this write leaves it alone.
    const std::optional<std::string_view> completed_at =
        completing ? std::optional(step.occurred_at) : std::nullopt;
    return run_statement(connection,
                         "UPDATE tasks SET plan_value=?,completed_at=? WHERE id=? AND owner_id=?",
                         *plan_value, completed_at, step.task_id, step.owner_id);
}

}  // namespace

// Failures of the inner function pass through one conversion here, so its many early returns can
// hand back plain errors.
StoreResult<void> complete_task_step(Connection& connection, const CompletionStep& step) {
    auto written = write_completion_step(connection, step);
    if (!written) return fail(trigger_refusal_as_user(std::move(written.error())));
    return written;
}
