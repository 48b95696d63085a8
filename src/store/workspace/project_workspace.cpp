/*
 * Runs one workspace command as a single journaled operation. The command's stamp is checked and
 * its text written first; then the kind of action picks the callback handed to run_journaled.
 * Lifecycle and status changes are implemented here, while schedule and move go to run_schedule
 * and run_move. Each path compares the version the page read before it writes. Three actions
 * attach a project event to the journal entry beforehand; a status change inserts its own event as
 * its last step.
 */
#include "store/workspace/project_workspace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "payload/payload.h"
#include "store/database.h"
#include "store/operation_journal.h"
#include "store/projects/completion_step.h"
#include "store/text_chars.h"
#include "store/validation.h"
#include "store/workspace/plan_actions.h"
#include "time/calendar_date.h"

namespace {

constexpr std::string_view kOperationKind = "project_workspace";

// ---- lifecycle ----

constexpr std::string_view kProjectVersion =
    "SELECT version FROM projects WHERE id=? AND owner_id=?";
// Open tasks of the project that lose a plan item from the date on. Trashed tasks keep theirs:
// the schema refuses every update of a trashed task.
constexpr std::string_view kRemovedTaskVersions =
    "UPDATE tasks SET version=version+1 WHERE owner_id=? AND project_id=? AND deleted_at IS NULL "
    "AND status NOT IN ('completed','cancelled') AND EXISTS(SELECT 1 FROM daily_plan_items p "
    "WHERE p.owner_id=tasks.owner_id AND p.task_id=tasks.id AND p.execution_date>=? AND "
    "p.is_summary=0 AND p.removed=0)";
// Items before the chosen day stay, as do summary items. The task filter must match the one in
// kRemovedTaskVersions, so that the tasks whose version rises are exactly those that lose an item.
constexpr std::string_view kRemovePlanItems =
    "UPDATE daily_plan_items SET removed=1 WHERE owner_id=? AND is_summary=0 AND removed=0 AND "
    "execution_date>=? AND task_id IN (SELECT id FROM tasks WHERE owner_id=? AND project_id=? "
    "AND deleted_at IS NULL AND status NOT IN ('completed','cancelled'))";
// Raising plan_version as well makes a schedule or move prepared before the lifecycle change fail
// its plan version check.
constexpr std::string_view kProjectUpdate =
    "UPDATE projects SET status=?,focused=?,version=version+1,plan_version=plan_version+1 "
    "WHERE id=? AND owner_id=?";

bool is_lifecycle_status(std::string_view status) {
    return status == "draft" || status == "active" || status == "paused" || status == "archived" ||
           status == "completed";
}

StoreResult<void> check_version(Connection& connection, std::string_view sql, std::string_view id,
                                std::string_view owner, std::int64_t expected) {
    auto statement = TRY(connection.prepare(sql));
    statement.bind_all(id, owner);
    if (!TRY(statement.step())) return fail(StoreError::state_conflict());
    if (TRY(statement.integer(0)) != expected) return fail(StoreError::state_conflict());
    return {};
}

StoreResult<void> run_lifecycle(Connection& connection, std::string_view owner,
                                const WorkspaceLifecycle& action) {
    // The date is parsed even when the arrangements are kept, so a malformed one fails the action
    // either way.
    TRY(parse_iso_date(action.date));
    if (!is_lifecycle_status(action.status) ||
        (action.arrangements != "keep" && action.arrangements != "remove")) {
        return fail(StoreError::user("项目状态或安排选择无效"));
    }
    TRY(check_version(connection, kProjectVersion, action.project_id, owner,
                      action.expected_version));
    if (action.arrangements == "remove") {
        if (action.status != "paused" && action.status != "archived") {
            return fail(StoreError::user("只有暂停或归档时可批量移出安排"));
        }
        // Versions go first: the query finds the affected tasks through items that still have
        // removed=0, and after kRemovePlanItems it would match none. A task with three such items
        // rises by one version only, because EXISTS asks whether there is an item and not how
        // many. An item on the date itself is removed, one from the day before stays.
        TRY(run_statement(connection, kRemovedTaskVersions, owner, action.project_id, action.date));
        TRY(run_statement(connection, kRemovePlanItems, owner, action.date, owner,
                          action.project_id));
    }
    return run_statement(connection, kProjectUpdate, action.status,
                         std::int64_t{action.focused ? 1 : 0}, action.project_id, owner);
}

// ---- status ----

constexpr std::string_view kTaskStatus =
    "SELECT version,CASE WHEN waiting=1 THEN 'waiting' ELSE status END,cancelled_from,"
    "cancelled_reason,status_reason FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kWaitingUpdate = "UPDATE tasks SET waiting=? WHERE id=? AND owner_id=?";
constexpr std::string_view kCancellationMemory =
    "UPDATE tasks SET cancelled_from=?,cancelled_reason=? WHERE id=? AND owner_id=?";

// The task as it stood before the change; the transition, the event kind and the cancellation
// memory are all worked out from this one reading.
struct TaskStatusRow {
    // The stored status, or "waiting" whenever the waiting flag is 1.
    std::string shown;
    // Status and reason from before a cancellation, as kCancellationMemory wrote them.
    // cancelled_reason is therefore the reason of the earlier status and not why the task was
    // cancelled.
    std::optional<std::string> cancelled_from;
    std::optional<std::string> cancelled_reason;
    std::optional<std::string> status_reason;
};

StoreResult<TaskStatusRow> read_task_status(Connection& connection, std::string_view owner,
                                            const WorkspaceStatus& action) {
    auto statement = TRY(connection.prepare(kTaskStatus));
    statement.bind_all(action.task_id, owner);
    if (!TRY(statement.step())) return fail(StoreError::state_conflict());
    if (TRY(statement.integer(0)) != action.expected_version) {
        return fail(StoreError::state_conflict());
    }
    TaskStatusRow row;
    row.shown = TRY(statement.text(1));
    row.cancelled_from = TRY(statement.optional_text(2));
    row.cancelled_reason = TRY(statement.optional_text(3));
    row.status_reason = TRY(statement.optional_text(4));
    return row;
}

bool is_shown_status(std::string_view status) {
    return status == "todo" || status == "in_progress" || status == "blocked" ||
           status == "waiting" || status == "completed" || status == "cancelled";
}

struct StatusTarget {
    std::string status;
    std::string reason;
};

// "restore" goes back to the remembered status and reason; any other word is the target itself.
StoreResult<StatusTarget> choose_target(const TaskStatusRow& row, const WorkspaceStatus& action) {
    if (action.status == "restore") {
        if (row.shown != "cancelled") return fail(StoreError::state_conflict());
        return StatusTarget{row.cancelled_from.value_or("todo"), row.cancelled_reason.value_or("")};
    }
    // A reason of white space alone trims to empty and so counts as missing for blocked and
    // cancelled.
    return StatusTarget{action.status, std::string(trim_unicode_white_space(action.reason))};
}

StoreResult<void> check_transition(const TaskStatusRow& row, const StatusTarget& target) {
    // Restored targets pass through here too, so a remembered status outside the known set is
    // refused.
    if (!is_shown_status(target.status)) return fail(StoreError::user("任务状态无效"));
    if ((target.status == "blocked" || target.status == "cancelled") && target.reason.empty()) {
        return fail(StoreError::user("请填写阻塞或取消原因"));
    }
    if (target.status == row.shown) return fail(StoreError::user("任务已处于该状态"));
    if (target.status == "cancelled" && row.shown == "completed") {
        return fail(StoreError::user("请先撤销完成，再取消任务"));
    }
    return {};
}

std::string_view status_event_kind(const TaskStatusRow& row, const StatusTarget& target) {
    if (target.status == "completed") return "task_completed";
    if (row.shown == "completed") return "task_completion_undone";
    return "task_status_changed";
}

StoreResult<void> run_status(Connection& connection, std::string_view owner,
                             const WorkspaceCommand& command, const WorkspaceStatus& action,
                             std::string_view operation_text) {
    // Every id, the day, the zone and the instant are checked before the task is read.
    TRY(check_execution_date_matches_event(command.operation_id, action.task_id,
                                           command.operation_id, action.date, action.time_zone,
                                           command.occurred_at, true));
    const TaskStatusRow row = TRY(read_task_status(connection, owner, action));
    const StatusTarget target = TRY(choose_target(row, action));
    TRY(check_transition(row, target));
    const bool waiting = target.status == "waiting";
    TRY(complete_task_step(connection, CompletionStep{.owner_id = owner,
                                                      .task_id = action.task_id,
                                                      .plan_id = std::nullopt,
                                                      .status = waiting ? "todo" : target.status,
                                                      .reason = target.reason,
                                                      .operation_id = command.operation_id,
                                                      .execution_date = action.date,
                                                      .time_zone = action.time_zone,
                                                      .occurred_at = command.occurred_at,
                                                      .allow_summary = true}));
    // Written on every change, since a flag left at 1 would keep showing the task as waiting after
    // it moved to another status.
    TRY(run_statement(connection, kWaitingUpdate, std::int64_t{waiting ? 1 : 0}, action.task_id,
                      owner));
    if (target.status == "cancelled") {
        TRY(run_statement(connection, kCancellationMemory, row.shown, row.status_reason,
                          action.task_id, owner));
    }
    return insert_event(connection, owner,
                        EventRow{.table = EventTable::domain_events,
                                 .id = command.operation_id,
                                 .kind = status_event_kind(row, target),
                                 .subject = action.task_id,
                                 .occurred_at = command.occurred_at,
                                 .payload = operation_text});
}

}  // namespace

StoreResult<void> run_project_workspace(OpenDatabase& database, const WorkspaceCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    // One text serves as the payload of both the journal entry and the event row, so the two
    // cannot differ.
    const std::string operation_text = payload::write_text(command);
    const std::string_view owner = database.owner_id;

    JournalEntry entry{.operation_id = command.operation_id,
                       .kind = kOperationKind,
                       .payload = operation_text,
                       .created_at = command.occurred_at,
                       .immediate = true};
    const auto project_event = [&](std::string_view kind, std::string_view project_id) {
        return EventRow{.table = EventTable::project_events,
                        .id = command.operation_id,
                        .kind = kind,
                        .subject = project_id,
                        .occurred_at = command.occurred_at,
                        .payload = operation_text};
    };
    if (const auto* lifecycle = std::get_if<WorkspaceLifecycle>(&command.action)) {
        entry.event = project_event("project_lifecycle", lifecycle->project_id);
        return run_journaled(
            database, entry,
            [&](Connection& connection) { return run_lifecycle(connection, owner, *lifecycle); },
            no_answer);
    }
    if (const auto* schedule = std::get_if<WorkspaceSchedule>(&command.action)) {
        entry.event = project_event("schedule_changed", schedule->project_id);
        return run_journaled(
            database, entry,
            [&](Connection& connection) { return run_schedule(connection, owner, *schedule); },
            no_answer);
    }
    if (const auto* move = std::get_if<WorkspaceMove>(&command.action)) {
        entry.event = project_event("task_moved", move->project_id);
        return run_journaled(
            database, entry,
            [&](Connection& connection) { return run_move(connection, owner, *move); }, no_answer);
    }
    // The status event's kind follows the status read inside the transaction, so the action
    // writes its event row itself.
    const auto& status = std::get<WorkspaceStatus>(command.action);
    // entry.event stays unset on this path. The std::get above throws for any other alternative,
    // so a new kind of action needs its own branch before it.
    return run_journaled(
        database, entry,
        [&](Connection& connection) {
            return run_status(connection, owner, command, status, operation_text);
        },
        no_answer);
}
