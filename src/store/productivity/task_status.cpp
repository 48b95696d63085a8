/*
 * Changes a task's status, together with the tasks and project that must follow it, and undoes
 * such a change. change_task_status captures the row as JSON, runs the checks, settles the related
 * tasks through finish_subtree or reopen_related, and changes the named task last. Each task goes
 * through apply_task_status, which hands leaves to complete_task_step and updates tasks with live
 * subtasks directly. The answer holds the old state and the resulting version, and
 * undo_task_status reads the same keys back from the stored event. Writes happen step by step, so
 * a late failure relies on the caller's transaction to take back the earlier ones.
 */
#include "store/productivity/task_status.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"
#include "store/projects/completion_step.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {

// The completion step stores this only for "blocked" and "cancelled"; a leaf moved to another
// status gets an empty reason.
constexpr std::string_view kStatusReason = "用户明确变更";

// Every statement names the owner, so no row of another owner is read or changed.
constexpr std::string_view kWorkspaceZone =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";
constexpr std::string_view kPlanValue = "SELECT plan_value FROM tasks WHERE id=? AND owner_id=?";
// Trashed subtasks do not count, so a task whose subtasks are all in the trash is handled as a
// leaf.
constexpr std::string_view kStatusAndChildren =
    "SELECT status,EXISTS(SELECT 1 FROM tasks child WHERE child.parent_task_id=tasks.id AND "
    "child.owner_id=tasks.owner_id AND child.deleted_at IS NULL) FROM tasks WHERE id=? AND "
    "owner_id=?";
// Leaves status_reason and active_completion_id as they are: a task with live subtasks gets no
// completion record of its own.
constexpr std::string_view kSetSummaryStatus =
    "UPDATE tasks SET status=?,completed_at=?,version=version+1 WHERE id=? AND owner_id=?";
// Takes completed_at from the status already stored, so it has to run after the status write. It
// does not raise the version itself.
constexpr std::string_view kSettlePlan =
    "UPDATE tasks SET plan_value=?,completed_at=CASE WHEN status='completed' THEN ? ELSE NULL "
    "END WHERE id=? AND owner_id=?";
constexpr std::string_view kSetWaiting =
    "UPDATE tasks SET waiting=?,version=version+1 WHERE id=? AND owner_id=?";

// The key names are a contract with undo_task_status, which looks them up by the same spelling. A
// NULL column becomes a JSON null, which optional_text_of reads as no value.
constexpr std::string_view kUndoSnapshot =
    "SELECT json_object('status',status,'waiting',waiting,'statusReason',status_reason,"
    "'completedAt',completed_at,'completionId',active_completion_id) FROM tasks WHERE id=? AND "
    "owner_id=? AND deleted_at IS NULL";
constexpr std::string_view kTaskVersion =
    "SELECT version FROM tasks WHERE id=?1 AND owner_id=?2 AND deleted_at IS NULL";
// For A > B > C, called on A, this lists C, B, A. The task itself is included at depth 0, and a
// trashed subtask cuts off the whole branch below it.
constexpr std::string_view kSubtreeDeepestFirst =
    "WITH RECURSIVE tree(id,depth) AS(SELECT id,0 FROM tasks WHERE id=?1 AND owner_id=?2 UNION "
    "ALL SELECT t.id,tree.depth+1 FROM tasks t JOIN tree ON t.parent_task_id=tree.id WHERE "
    "t.owner_id=?2 AND t.deleted_at IS NULL) SELECT id FROM tree ORDER BY depth DESC";
constexpr std::string_view kTaskStatus = "SELECT status FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kTaskProject = "SELECT project_id FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kProjectClosed =
    "SELECT status IN('completed','archived') OR canceled=1 OR archived_at IS NOT NULL FROM "
    "projects WHERE id=? AND owner_id=?";
// Resets each column that kProjectClosed tests, so the project no longer counts as closed by any
// of its conditions.
constexpr std::string_view kReopenProject =
    "UPDATE projects SET status='active',canceled=0,archived_at=NULL,version=version+1 WHERE "
    "id=? AND owner_id=?";
// Starts at the parent, so the task itself is not listed. For A > B > C, called on C, B has depth
// 0 and A depth 1, which gives A, B.
constexpr std::string_view kAncestorsTopFirst =
    "WITH RECURSIVE a(id,parent,depth) AS(SELECT id,parent_task_id,0 FROM tasks WHERE "
    "id=(SELECT parent_task_id FROM tasks WHERE id=?1 AND owner_id=?2) AND owner_id=?2 UNION ALL "
    "SELECT t.id,t.parent_task_id,a.depth+1 FROM tasks t JOIN a ON t.id=a.parent WHERE "
    "t.owner_id=?2) SELECT id FROM a ORDER BY depth DESC";
constexpr std::string_view kTaskFinished =
    "SELECT status IN('completed','cancelled') FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kNewVersion = "SELECT version FROM tasks WHERE id=? AND owner_id=?";

constexpr std::string_view kStatusRecord =
    "SELECT payload FROM content_events WHERE id=? AND owner_id=? AND entity_id=? AND "
    "kind='productivity'";
constexpr std::string_view kActiveCompletion =
    "SELECT active_completion_id FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kRevokeCompletion =
    "UPDATE execution_records SET revoked_at=? WHERE id=? AND owner_id=?";
// The task_id condition makes a record of another task match no row, which the caller detects by
// the change count.
constexpr std::string_view kRestoreCompletion =
    "UPDATE execution_records SET revoked_at=NULL WHERE id=? AND task_id=? AND owner_id=?";
constexpr std::string_view kRestoreStatus =
    "UPDATE tasks SET status=?,waiting=?,status_reason=?,completed_at=?,active_completion_id=?,"
    "version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kRestoreAfterTriggers =
    "UPDATE tasks SET completed_at=?,waiting=? WHERE id=? AND owner_id=?";

bool is_status_value(std::string_view status) {
    for (std::string_view known :
         {"todo", "in_progress", "blocked", "waiting", "completed", "cancelled"}) {
        if (status == known) return true;
    }
    return false;
}

bool is_terminal(std::string_view status) { return status == "completed" || status == "cancelled"; }

// The ids a one-parameter-pair query lists, read whole before any of them is changed.
StoreResult<std::vector<std::string>> list_ids(Connection& connection, std::string_view query,
                                               std::string_view task_id,
                                               std::string_view owner_id) {
    // The query must take the task id first and the owner second, and give the id in its first
    // column.
    auto statement = TRY(connection.prepare(query));
    statement.bind_all(task_id, owner_id);
    std::vector<std::string> ids;
    while (TRY(statement.step())) ids.push_back(TRY(statement.text(0)));
    return ids;
}

// A non-object, a missing key, a null and a non-string value all give nullopt, so callers need no
// separate shape checks.
std::optional<std::string> optional_text_of(const payload::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Finishing a task finishes its unfinished subtasks with it, deepest first.
StoreResult<void> finish_subtree(const StatusScope& scope, const ProductivityStatus& action) {
    const auto tree =
        TRY(list_ids(scope.connection, kSubtreeDeepestFirst, action.id, scope.owner_id));
    for (const auto& id : tree) {
        // The list includes the task itself; change_task_status applies its status after the whole
        // subtree is done.
        if (id == action.id) continue;
        auto status = TRY(scope.connection.prepare(kTaskStatus));
        status.bind_all(id, scope.owner_id);
        TRY(status.step_one());
        // A finished subtask keeps its own ending: completing the parent leaves a cancelled
        // subtask cancelled.
        if (is_terminal(TRY(status.text(0)))) continue;
        // The first unfinished subtask triggers the refusal, before this loop has written
        // anything. With no unfinished subtask, no confirmation is needed.
        if (!action.confirm_related) {
            return fail(StoreError::user("请预览并确认处理未结束子任务"));
        }
        TRY(apply_task_status(scope, id, action.status));
    }
    return {};
}

// Reopening a task reopens its closed project, then its finished ancestors, top-most first.
StoreResult<void> reopen_related(const StatusScope& scope, const ProductivityStatus& action) {
    auto project = TRY(scope.connection.prepare(kTaskProject));
    project.bind_all(action.id, scope.owner_id);
    TRY(project.step_one());
    // A task without a project goes straight on to its ancestors.
    if (const auto project_id = TRY(project.optional_text(0))) {
        auto closed = TRY(scope.connection.prepare(kProjectClosed));
        closed.bind_all(*project_id, scope.owner_id);
        if (TRY(closed.step()) && TRY(closed.boolean(0))) {
            if (!action.confirm_related) return fail(StoreError::user("请确认重开项目并取消归档"));
            TRY(run_statement(scope.connection, kReopenProject, *project_id, scope.owner_id));
        }
    }
    const auto ancestors =
        TRY(list_ids(scope.connection, kAncestorsTopFirst, action.id, scope.owner_id));
    for (const auto& id : ancestors) {
        if (!TRY(query_flag(scope.connection, kTaskFinished, id, scope.owner_id))) continue;
        if (!action.confirm_related) return fail(StoreError::user("请确认一并重开父任务"));
        TRY(apply_task_status(scope, id, "todo"));
    }
    return {};
}

}  // namespace

// Compares no version and asks for no confirmation; callers do both beforehand. It may run several
// times in one operation, once per related task, with the same occurred_at.
StoreResult<void> apply_task_status(const StatusScope& scope, std::string_view task_id,
                                    std::string_view status) {
    Connection& connection = scope.connection;
    TRY(require_task(connection, scope.owner_id, task_id));
    auto zone_row = TRY(connection.prepare(kWorkspaceZone));
    zone_row.bind_all(scope.owner_id);
    if (!TRY(zone_row.step())) return fail(StoreError::user("请先确认工作空间时区"));
    const std::string zone = TRY(zone_row.text(0));
    const auto instant = parse_instant(scope.occurred_at);
    if (!instant) return fail(StoreError::technical("Invalid timestamp"));
    // The completion day is the workspace's local day, not the UTC one: at 20:00 UTC in a zone
    // eight hours ahead, it is already the next date.
    const std::string today = local_date_in_zone(zone, instant->seconds);

    // Read before the status is written, because kSettlePlan puts exactly this value back
    // afterwards.
    auto plan = TRY(connection.prepare(kPlanValue));
    plan.bind_all(task_id, scope.owner_id);
    TRY(plan.step_one());
    const std::optional<std::string> kept_plan = TRY(plan.optional_text(0));

    const bool waiting = status == "waiting";
    const std::string_view stored = waiting ? std::string_view("todo") : status;
    auto current_row = TRY(connection.prepare(kStatusAndChildren));
    current_row.bind_all(task_id, scope.owner_id);
    TRY(current_row.step_one());
    const std::string current = TRY(current_row.text(0));
    const bool has_children = TRY(current_row.boolean(1));

    // Without this return, completing a leaf again would reach the completion step, which answers
    // a conflict while a completion is active. Nothing is written, so the version stays as it is.
    if (current == "completed" && stored == "completed") return {};
    if (current != stored) {
        if (has_children) {
            const std::optional<std::string_view> completed_at =
                stored == "completed" ? std::optional(scope.occurred_at) : std::nullopt;
            TRY(run_statement(connection, kSetSummaryStatus, stored, completed_at, task_id,
                              scope.owner_id));
        } else {
            // Becomes the id of the execution record when the leaf is completed; for other
            // statuses the step does not use it. The step holds only a view of it, so the string
            // must outlive the call.
            const std::string completion_id = new_uuid_v4();
            TRY(complete_task_step(connection, CompletionStep{.owner_id = scope.owner_id,
                                                              .task_id = task_id,
                                                              .plan_id = std::nullopt,
                                                              .status = stored,
                                                              .reason = kStatusReason,
                                                              .operation_id = completion_id,
                                                              .execution_date = today,
                                                              .time_zone = zone,
                                                              .occurred_at = scope.occurred_at,
                                                              .allow_summary = false}));
        }
    }
    TRY(run_statement(connection, kSettlePlan, kept_plan, scope.occurred_at, task_id,
                      scope.owner_id));
    // Also clears the flag when a waiting task moves to another status. Its version raise comes on
    // top of the one made by a status write, so completing a leaf adds at least 2.
    return run_statement(connection, kSetWaiting, waiting ? 1 : 0, task_id, scope.owner_id);
}

StoreResult<payload::Json> change_task_status(const StatusScope& scope,
                                              const ProductivityStatus& action) {
    Connection& connection = scope.connection;
    // Taken before any write, since it is the state an undo returns to. A missing row is reported
    // only further down, after the version checks have had their say.
    auto snapshot = TRY(connection.prepare(kUndoSnapshot));
    snapshot.bind_all(action.id, scope.owner_id);
    std::optional<std::string> before_text;
    if (TRY(snapshot.step())) before_text = TRY(snapshot.text(0));

    TRY(check_task_list_versions(connection, scope.owner_id, action.expected_tasks));
    TRY(check_row_version(connection, kTaskVersion, action.id, scope.owner_id,
                          action.expected_version));
    // Must precede the branch: an unknown word is not terminal and would otherwise start reopening
    // the project and ancestors.
    if (!is_status_value(action.status)) return fail(StoreError::user("无效状态"));
    if (is_terminal(action.status)) {
        TRY(finish_subtree(scope, action));
    } else {
        TRY(reopen_related(scope, action));
    }
    TRY(apply_task_status(scope, action.id, action.status));

    // Read back rather than computed, because the number of raises depends on the path: a change
    // of the waiting flag alone makes one, a leaf completion more.
    auto version = TRY(connection.prepare(kNewVersion));
    version.bind_all(action.id, scope.owner_id);
    TRY(version.step_one());
    const std::int64_t after_version = TRY(version.integer(0));
    if (!before_text) return fail(StoreError::user("任务不存在"));
    auto before = payload::parse_json_text(*before_text);
    if (!before) return fail(StoreError::technical(before.error()));
    return payload::Json{{"afterVersion", after_version}, {"before", std::move(*before)}};
}

// The statements here write only this task's row and its completion records. Subtasks, ancestors
// or a project that the status action moved along are not put back by them.
StoreResult<void> undo_task_status(const StatusScope& scope, const ProductivityUndoStatus& action) {
    Connection& connection = scope.connection;
    TRY(check_task_list_versions(connection, scope.owner_id, action.expected_tasks));
    TRY(check_row_version(connection, kTaskVersion, action.id, scope.owner_id,
                          action.expected_version));

    auto record_row = TRY(connection.prepare(kStatusRecord));
    // Binding the task id as well keeps an operation on another task from serving as the undo
    // record.
    record_row.bind_all(action.original_operation_id, scope.owner_id, action.id);
    if (!TRY(record_row.step())) {
        return fail(StoreError::user("撤销凭据不存在，请使用任务状态操作"));
    }
    auto record = payload::parse_json_text(TRY(record_row.text(0)));
    if (!record) return fail(StoreError::technical(record.error()));

    // Only the record of a status action, and only while the task is as that action left it.
    const auto later_edit = [] {
        return fail(StoreError::state_conflict("任务已有后续编辑，不能撤销"));
    };
    if (!record->is_object()) return later_edit();
    const auto action_value = record->find("action");
    if (action_value == record->end() ||
        optional_text_of(*action_value, "type") != std::optional<std::string>("status")) {
        return later_edit();
    }
    const auto undo = record->find("personalUndo");
    if (undo == record->end() || !undo->is_object()) return later_edit();
    // If the action left version 7 and a later edit made it 8, a client sending 8 passes the row
    // check but fails here, because the record still says 7.
    const auto after_version = undo->find("afterVersion");
    if (after_version == undo->end() || !after_version->is_number_integer() ||
        after_version->get<std::int64_t>() != action.expected_version) {
        return later_edit();
    }
    const auto before_at = undo->find("before");
    // A missing state becomes an empty object, which the status check below turns into an error.
    const payload::Json before =
        before_at != undo->end() && before_at->is_object() ? *before_at : payload::Json::object();

    auto active_row = TRY(connection.prepare(kActiveCompletion));
    active_row.bind_all(action.id, scope.owner_id);
    TRY(active_row.step_one());
    // Undoing a completion revokes the record it created. Undoing a reopening finds no active
    // record here and revives the old one below. If both ids are the same record, revoking first
    // leaves it valid in the end; the reverse order would leave it revoked.
    if (const auto active = TRY(active_row.optional_text(0))) {
        TRY(run_statement(connection, kRevokeCompletion, scope.occurred_at, *active,
                          scope.owner_id));
    }
    const auto completion_id = optional_text_of(before, "completionId");
    if (completion_id) {
        TRY(run_statement(connection, kRestoreCompletion, *completion_id, action.id,
                          scope.owner_id));
        // sqlite3_changes reports the latest statement only, so nothing may run between the update
        // and this test. Zero means the record is gone or belongs to another task.
        if (sqlite3_changes(connection.raw()) != 1) {
            return fail(StoreError::state_conflict("原完成记录已变化"));
        }
    }
    const auto status = optional_text_of(before, "status");
    if (!status) return fail(StoreError::technical("Invalid undo state"));
    const auto waiting_at = before.find("waiting");
    const std::int64_t waiting = waiting_at != before.end() && waiting_at->is_number_integer()
                                     ? waiting_at->get<std::int64_t>()
                                     : 0;
    const std::string reason = optional_text_of(before, "statusReason").value_or("");
    const auto completed_at = optional_text_of(before, "completedAt");
    // Restores the completion pointer together with the status; with no earlier completion the
    // pointer is cleared.
    TRY(run_statement(connection, kRestoreStatus, *status, waiting, reason, completed_at,
                      completion_id, action.id, scope.owner_id));
    // The status triggers have just rewritten both columns.
    return run_statement(connection, kRestoreAfterTriggers, completed_at, waiting, action.id,
                         scope.owner_id);
}
