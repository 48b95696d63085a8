/*
 * Undoes a recorded deletion as far as the present data allows. The batch must be open and within
 * the recovery window, and a checked restore also compares versions, before any row changes here.
 * Then come the project, the tasks, their sections and parents, the links and the dependencies, in
 * that order, because the guarded statements test rows that earlier steps have to make live. A
 * guard that does not hold skips its row without an error. Last, the batch and its tombstones are
 * marked restored.
 */
#include "store/trash/trash_restore.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "payload/payload.h"
#include "store/database.h"
#include "store/json_values.h"
#include "store/restore.h"
#include "store/trash/trash_rows.h"
#include "store/trash/trash_settings.h"

namespace {

constexpr std::string_view kOpenBatch =
    "SELECT recovery_started_at,target_type,target_id,payload FROM trash_batches WHERE id=? AND "
    "owner_id=? AND restored_at IS NULL";
constexpr std::string_view kDeletedVersion =
    "SELECT version FROM tasks WHERE id=? AND owner_id=? AND deleted_at IS NOT NULL";
constexpr std::string_view kProjectBack =
    "UPDATE projects SET deleted_at=NULL,version=version+1 WHERE id=?";
// Out of the trash at the top level and outside any section; the project stays only while it is
// live and either open or the task is finished.
constexpr std::string_view kTaskBack =
    "UPDATE tasks SET deleted_at=NULL,parent_task_id=NULL,section_id=NULL,version=version+1,"
    "project_id=CASE WHEN EXISTS(SELECT 1 FROM projects p WHERE p.id=tasks.project_id AND "
    "p.owner_id=tasks.owner_id AND p.deleted_at IS NULL AND (tasks.status IN "
    "('completed','cancelled') OR (p.status IN ('active','draft','paused') AND p.canceled=0 AND "
    "p.archived_at IS NULL))) THEN project_id ELSE NULL END WHERE id=?1 AND owner_id=?2 AND "
    "deleted_at IS NOT NULL";
// A live section of the task's current project.
constexpr std::string_view kSectionBack =
    "UPDATE tasks SET section_id=?1 WHERE id=?2 AND owner_id=?3 AND EXISTS(SELECT 1 FROM "
    "sections s WHERE s.id=?1 AND s.project_id=tasks.project_id AND s.deleted_at IS NULL)";
// A live parent in the same project (or with none on both), unfinished unless the task is
// finished, and outside every dependency.
constexpr std::string_view kParentBack =
    "UPDATE tasks SET parent_task_id=?1 WHERE id=?2 AND owner_id=?3 AND EXISTS(SELECT 1 FROM "
    "tasks p WHERE p.id=?1 AND p.owner_id=?3 AND p.deleted_at IS NULL AND p.project_id IS "
    "tasks.project_id AND (tasks.status IN ('completed','cancelled') OR p.status NOT IN "
    "('completed','cancelled'))) AND NOT EXISTS(SELECT 1 FROM task_dependencies d WHERE "
    "d.owner_id=?3 AND (d.task_id=?1 OR d.predecessor_id=?1))";
// From a live record to a live project or task; a link already there stays as it is.
constexpr std::string_view kLinkBack =
    "INSERT OR IGNORE INTO record_links(record_id,target_type,target_id) SELECT r.id,?2,?3 FROM "
    "records r WHERE r.id=?1 AND r.owner_id=?4 AND r.deleted_at IS NULL AND CASE WHEN "
    "?2='project' THEN EXISTS(SELECT 1 FROM projects WHERE id=?3 AND owner_id=?4 AND deleted_at "
    "IS NULL) ELSE EXISTS(SELECT 1 FROM tasks WHERE id=?3 AND owner_id=?4 AND deleted_at IS NULL) "
    "END";
// Between two live leaves of one project (children in the trash do not count), unless the
// predecessor already waits, through its own predecessors, for the task.
constexpr std::string_view kDependencyBack =
    "INSERT OR IGNORE INTO task_dependencies(owner_id,task_id,predecessor_id) SELECT ?1,?2,?3 "
    "WHERE EXISTS(SELECT 1 FROM tasks a JOIN tasks b ON b.id=?3 AND b.owner_id=?1 AND "
    "b.deleted_at IS NULL AND b.project_id=a.project_id WHERE a.id=?2 AND a.owner_id=?1 AND "
    "a.deleted_at IS NULL AND a.project_id IS NOT NULL) AND NOT EXISTS(SELECT 1 FROM tasks WHERE "
    "owner_id=?1 AND parent_task_id IN (?2,?3) AND deleted_at IS NULL) AND NOT EXISTS(WITH "
    "RECURSIVE reachable(id) AS "
    "(SELECT predecessor_id FROM task_dependencies WHERE owner_id=?1 AND task_id=?3 UNION SELECT "
    "d.predecessor_id FROM task_dependencies d JOIN reachable ON d.owner_id=?1 AND "
    "d.task_id=reachable.id) SELECT 1 FROM reachable WHERE id=?2)";
constexpr std::string_view kBatchClose =
    "UPDATE trash_batches SET restored_at=? WHERE id=? AND owner_id=?";
// The batch id is the id of the deleting operation, so this finds the batch's own tombstones; one
// that a later deletion took over carries another id and stays unrestored.
constexpr std::string_view kTombstonesRestored =
    "UPDATE deletion_tombstones SET restored_at=? WHERE operation_id=?";

// Covers a missing batch, one of another owner and one already restored alike, since kOpenBatch
// returns no row for all three.
constexpr std::string_view kGone = "该条目已恢复或不存在";

struct OpenBatch {
    std::optional<std::string> recovery_started_at;
    std::string target_type;
    std::string target_id;
    std::string payload;
};

StoreResult<std::optional<OpenBatch>> read_open_batch(Connection& connection,
                                                      std::string_view owner_id,
                                                      std::string_view batch_id) {
    auto select = TRY(connection.prepare(kOpenBatch));
    select.bind_all(batch_id, owner_id);
    if (!TRY(select.step())) return std::optional<OpenBatch>();
    return std::optional<OpenBatch>(OpenBatch{TRY(select.optional_text(0)), TRY(select.text(1)),
                                              TRY(select.text(2)), TRY(select.text(3))});
}

// Reads one key of the saved payload; a value that does not decode as T becomes a technical error,
// not a user sentence.
template <class T>
StoreResult<T> decode_member(const nlohmann::json& payload, const std::string& key) {
    auto decoded = payload::decode_value<T>(json_member_or_null(payload, key));
    if (!decoded) return fail(StoreError::technical(std::move(decoded.error())));
    return std::move(*decoded);
}

// The checked restore holds only for the batch of one deleted task, at the versions the client
// saw.
StoreResult<void> check_deleted_tasks(Connection& connection, std::string_view owner_id,
                                      const OpenBatch& batch,
                                      const std::vector<std::string>& deleted_ids,
                                      std::vector<payload::VersionPair> expected) {
    // The versions compared are those of the rows in the trash, not those in the saved snapshots.
    // A task deleted at version 4 was raised to 5, so the client must send 5.
    std::vector<payload::VersionPair> stored;
    for (const std::string& id : deleted_ids) {
        auto select = TRY(connection.prepare(kDeletedVersion));
        select.bind_all(id, owner_id);
        if (!TRY(select.step())) return fail(StoreError::state_conflict());
        stored.emplace_back(id, TRY(select.integer(0)));
    }
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    // Even with matching versions, a project batch or a cascade over two tasks is refused.
    if (stored != expected || batch.target_type != "task" || deleted_ids.size() != 1) {
        return fail(StoreError::state_conflict("删除内容已变化，请在原回收站核对"));
    }
    return {};
}

StoreResult<void> restore_links(Connection& connection, std::string_view owner_id,
                                const nlohmann::json& links) {
    if (!links.is_array()) return fail(StoreError::technical("Invalid saved links"));
    for (const nlohmann::json& link : links) {
        TRY(run_statement(connection, kLinkBack, json_string_field(link, "recordId"),
                          json_string_field(link, "targetType"),
                          json_string_field(link, "targetId"), owner_id));
    }
    return {};
}

}  // namespace

StoreResult<void> restore_from_trash(
    Connection& connection, const TrashStamp& stamp, std::string_view batch_id,
    const std::vector<payload::VersionPair>* expected_deleted_tasks) {
    const TrashSettingsView settings = TRY(read_trash_settings(connection, stamp.owner_id));
    const auto batch = TRY(read_open_batch(connection, stamp.owner_id, batch_id));
    if (!batch) return fail(StoreError::user(kGone));
    // The window uses the present recovery_days, not the value at deletion: after a change from 30
    // to 7 days, a batch begun 10 days ago can no longer be restored.
    const UtcInstant deadline =
        TRY(parse_restore_time(batch->recovery_started_at.value_or(""), settings.recovery_days));
    if (!before_deadline(stamp.now, deadline)) {
        return fail(StoreError::user("该条目已超过当前恢复窗口；删除内容和同步删除标记仍保留"));
    }

    auto parsed = payload::parse_json_text(batch->payload);
    if (!parsed) return fail(StoreError::technical(std::move(parsed.error())));
    const nlohmann::json& payload = *parsed;
    const auto tasks = TRY(decode_member<std::vector<TaskState>>(payload, "tasks"));
    const auto deleted_ids = TRY(decode_member<std::vector<std::string>>(payload, "deletedIds"));
    // A null pointer skips the check; an empty list does not, and it fails, because the check
    // wants exactly one task.
    if (expected_deleted_tasks) {
        TRY(check_deleted_tasks(connection, stamp.owner_id, *batch, deleted_ids,
                                *expected_deleted_tasks));
    }

    // The project has to be live before its tasks come back, or kTaskBack would clear their
    // project_id. After a detach deleted_ids is empty, so the tasks moved out are not moved back
    // in. Recurrence templates that the deletion switched off are not switched on again here.
    if (batch->target_type == "project") {
        TRY(run_id_update(connection, kProjectBack, batch->target_id));
    }
    // Children before their parents: a task whose project is not given back then leaves no
    // restored child behind in that project.
    for (auto id = deleted_ids.rbegin(); id != deleted_ids.rend(); ++id) {
        // Parent and section are cleared for now; a row at version 5 goes to 6, and a row that is
        // not in the trash is left alone.
        TRY(run_statement(connection, kTaskBack, *id, stamp.owner_id));
    }
    const std::set<std::string> deleted(deleted_ids.begin(), deleted_ids.end());
    // A second loop, since kParentBack needs the parent to be live already.
    for (const TaskState& task : tasks) {
        // tasks also holds promoted children, which were not deleted; without this test they would
        // be pulled under the restored parent again.
        if (deleted.count(task.id) == 0) continue;
        if (task.section_id) {
            TRY(run_statement(connection, kSectionBack, *task.section_id, task.id, stamp.owner_id));
        }
        // When the parent is finished while the task is open, or now sits in another project,
        // kParentBack changes nothing and the task stays at the top level.
        if (task.parent_task_id) {
            TRY(run_statement(connection, kParentBack, *task.parent_task_id, task.id,
                              stamp.owner_id));
        }
    }

    // Links follow the tasks because kLinkBack wants a live target. From here on a malformed
    // payload fails after rows have changed, so undoing them rests on the transaction around the
    // action.
    TRY(restore_links(connection, stamp.owner_id, json_member_or_null(payload, "links")));
    const auto dependencies =
        TRY(decode_member<std::vector<payload::TextPair>>(payload, "dependencies"));
    // Dependencies come after the parents, because kDependencyBack refuses a task with live
    // children and kParentBack refuses a parent that has a dependency. Each insert sees the ones
    // before it: a pair (B, A) is skipped when A already waits for B.
    for (const auto& [task_id, predecessor_id] : dependencies) {
        TRY(run_statement(connection, kDependencyBack, stamp.owner_id, task_id, predecessor_id));
    }

    // The batch closes even if some guards skipped rows, so a second restore cannot fetch the
    // rest.
    TRY(run_statement(connection, kBatchClose, stamp.occurred_at, batch_id, stamp.owner_id));
    return run_statement(connection, kTombstonesRestored, stamp.occurred_at, batch_id);
}
