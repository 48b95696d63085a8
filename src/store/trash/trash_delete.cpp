/*
 * Deletes a task or a project into the trash in two phases: first it compares the client's task
 * list with the live one and resolves the target to a DeletionSet, then it changes rows. The
 * checks of list, target and mode run before the first write here. While the rows change, a
 * TrashBatchPayload collects the removed dependencies and links; its task states come from the
 * list read at the start, so they show the tasks before the deletion. The finished payload is
 * inserted last, as the batch row that restore_from_trash reads.
 */
#include "store/trash/trash_delete.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "store/database.h"
#include "store/trash/trash_rows.h"

namespace {

// The version is part of the WHERE, so a stale version, a missing project and one already deleted
// look the same: no row.
constexpr std::string_view kProjectName =
    "SELECT name FROM projects WHERE id=? AND owner_id=? AND version=? AND deleted_at IS NULL";
constexpr std::string_view kDependenciesOf =
    "SELECT task_id,predecessor_id FROM task_dependencies WHERE owner_id=?1 AND "
    "(task_id=?2 OR predecessor_id=?2)";
constexpr std::string_view kDependenciesDelete =
    "DELETE FROM task_dependencies WHERE owner_id=?1 AND (task_id=?2 OR predecessor_id=?2)";
constexpr std::string_view kParentClear =
    "UPDATE tasks SET parent_task_id=NULL,version=version+1 WHERE id=?";
constexpr std::string_view kLinksOf =
    "SELECT record_id FROM record_links WHERE target_type=? AND target_id=? ORDER BY record_id";
constexpr std::string_view kLinksDelete =
    "DELETE FROM record_links WHERE target_type=? AND target_id=?";
// A later deletion of the same entity takes its tombstone over.
constexpr std::string_view kTombstoneUpsert =
    "INSERT INTO deletion_tombstones(entity_type,entity_id,operation_id,deleted_at,restored_at) "
    "VALUES(?,?,?,?,NULL) ON CONFLICT(entity_type,entity_id) DO UPDATE SET "
    "operation_id=excluded.operation_id,deleted_at=excluded.deleted_at,restored_at=NULL";
constexpr std::string_view kProjectClear =
    "UPDATE tasks SET project_id=NULL,section_id=NULL,version=version+1 WHERE id=?";
// Leaves the version alone because kParentClear and kProjectClear have already raised it for the
// same task.
constexpr std::string_view kParentPutBack = "UPDATE tasks SET parent_task_id=? WHERE id=?";
constexpr std::string_view kTaskDelete =
    "UPDATE tasks SET deleted_at=?,version=version+1 WHERE id=?";
constexpr std::string_view kTemplatesOff =
    "UPDATE recurrence_templates SET enabled=0,version=version+1 WHERE owner_id=? AND "
    "project_id=? AND enabled=1";
constexpr std::string_view kProjectDelete =
    "UPDATE projects SET deleted_at=?,version=version+1 WHERE id=?";
constexpr std::string_view kBatchInsert =
    "INSERT INTO trash_batches(id,owner_id,target_type,target_id,title,deleted_at,restored_at,"
    "payload,recovery_started_at) VALUES(?,?,?,?,?,?,NULL,?,?)";

// What the target resolves to: the batch title and the deletion set, in the order it grew.
struct DeletionSet {
    std::string title;
    std::vector<std::string> ids;
    std::set<std::string> members;
    bool detach = false;  // a project whose tasks stay live outside it
};

// The client's pairs, in any order, must be exactly the live (id, version) list.
bool matches_live_list(std::vector<payload::VersionPair> expected,
                       const std::vector<TrashTaskRow>& live) {
    // live is compared in the order it arrives, so read_live_trash_tasks must return it sorted by
    // id, as the sort below does for expected. With live (a,1),(b,3), the list (b,3),(a,1)
    // matches, while (a,1),(b,2) or a missing pair fails. Equal sizes also keep the index within
    // expected.
    if (expected.size() != live.size()) return false;
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (expected[i].first != live[i].id || expected[i].second != live[i].version) return false;
    }
    return true;
}

void add_member(DeletionSet& set, const std::string& id) {
    set.ids.push_back(id);
    set.members.insert(id);
}

// Adds every descendant by passes over the list until a pass adds nothing.
void add_descendants(DeletionSet& set, const std::vector<TrashTaskRow>& live) {
    // One pass is not enough when a child is listed before its parent. With c (parent b), b
    // (parent a), a and the set {a}, the first pass adds b, the second adds c and the third adds
    // nothing and ends the loop. The test for existing members keeps ids free of repeats and lets
    // the loop end even on a parent cycle.
    for (bool added = true; added;) {
        added = false;
        for (const TrashTaskRow& row : live) {
            if (row.parent_task_id && set.members.count(*row.parent_task_id) != 0 &&
                set.members.count(row.id) == 0) {
                add_member(set, row.id);
                added = true;
            }
        }
    }
}

StoreResult<DeletionSet> resolve_task(const TrashDelete& action,
                                      const std::vector<TrashTaskRow>& live) {
    const auto target = std::find_if(live.begin(), live.end(), [&](const TrashTaskRow& row) {
        return row.id == action.id && row.version == action.expected_version;
    });
    if (target == live.end()) return fail(StoreError::state_conflict());
    DeletionSet set;
    set.title = target->title;
    add_member(set, target->id);
    // promote leaves the target alone in the set; its children are handled later, as affected rows
    // outside it.
    if (action.mode == "cascade") {
        add_descendants(set, live);
    } else if (action.mode != "promote") {
        return fail(StoreError::user("请选择删除子项或提升子项"));
    }
    return set;
}

StoreResult<DeletionSet> resolve_project(Connection& connection, std::string_view owner_id,
                                         const TrashDelete& action,
                                         const std::vector<TrashTaskRow>& live) {
    auto select = TRY(connection.prepare(kProjectName));
    select.bind_all(action.id, owner_id, action.expected_version);
    if (!TRY(select.step())) return fail(StoreError::state_conflict());
    DeletionSet set;
    set.title = TRY(select.text(0));
    // A cascade without confirm_all is refused here; confirm_all has no effect on a detach.
    if (action.mode == "cascade" && !action.confirm_all) {
        return fail(StoreError::user("整项目删除需要额外确认"));
    }
    if (action.mode != "detach" && action.mode != "cascade") {
        return fail(StoreError::user("请选择保留任务或整项目删除"));
    }
    // The project's tasks enter the set in both modes; this flag decides that they are moved out
    // instead of deleted. A task without a project has no value in project_id and so does not
    // match.
    set.detach = action.mode == "detach";
    for (const TrashTaskRow& row : live) {
        if (row.project_id == action.id) add_member(set, row.id);
    }
    return set;
}

// Reads the dependency rows of one task into `kept` and removes them.
StoreResult<void> take_dependencies(Connection& connection, std::string_view owner_id,
                                    const std::string& task_id,
                                    std::vector<payload::TextPair>& kept) {
    auto select = TRY(connection.prepare(kDependenciesOf));
    select.bind_all(owner_id, task_id);
    while (TRY(select.step())) kept.emplace_back(TRY(select.text(0)), TRY(select.text(1)));
    // The rows must be read first, since this removes them. A pair between two members is gone
    // after the first of them, so it is collected with that one.
    return run_statement(connection, kDependenciesDelete, owner_id, task_id);
}

// Saves and removes the links that point at one deleted entity, and writes its tombstone.
StoreResult<void> bury_entity(Connection& connection, const TrashStamp& stamp,
                              std::string_view type, const std::string& id,
                              std::vector<TrashLink>& links) {
    auto select = TRY(connection.prepare(kLinksOf));
    select.bind_all(type, id);
    while (TRY(select.step())) {
        links.push_back(TrashLink{TRY(select.text(0)), std::string(type), id});
    }
    TRY(run_statement(connection, kLinksDelete, type, id));
    return run_statement(connection, kTombstoneUpsert, type, id, stamp.operation_id,
                         stamp.occurred_at);
}

}  // namespace

StoreResult<void> delete_into_trash(Connection& connection, const TrashStamp& stamp,
                                    const TrashDelete& action) {
    const std::vector<TrashTaskRow> live = TRY(read_live_trash_tasks(connection, stamp.owner_id));
    if (!matches_live_list(action.expected_tasks, live)) return fail(StoreError::state_conflict());

    const bool project = action.target_type == "project";
    DeletionSet set;
    if (action.target_type == "task") {
        set = TRY(resolve_task(action, live));
    } else if (project) {
        set = TRY(resolve_project(connection, stamp.owner_id, action, live));
    } else {
        return fail(StoreError::user("删除类型无效"));
    }

    TrashBatchPayload batch;
    batch.mode = action.mode;
    // In a detach deleted_ids stays empty, so the loops over it below do nothing and the payload
    // tells a restore that no task was deleted.
    if (!set.detach) batch.deleted_ids = set.ids;
    const std::vector<TrashTaskRow> affected = trash_selection(live, set.members);

    for (const TrashTaskRow& row : affected) {
        const bool member = set.members.count(row.id) != 0;
        if (member) TRY(take_dependencies(connection, stamp.owner_id, row.id, batch.dependencies));
        // Promoted children, and every task a detach keeps, first leave their parent.
        if (row.parent_task_id && (!member || set.detach)) {
            TRY(run_id_update(connection, kParentClear, row.id));
        }
    }

    for (const std::string& id : batch.deleted_ids) {
        TRY(bury_entity(connection, stamp, "task", id, batch.links));
    }
    if (project) TRY(bury_entity(connection, stamp, "project", action.id, batch.links));

    // A detached task at version 4 ends at 6 if it had a parent, one step from kParentClear and
    // one from kProjectClear, and at 5 if it had none.
    if (set.detach) {
        // Out of the project, then the tree put back outside it, without another version.
        for (const TrashTaskRow& row : affected)
            TRY(run_id_update(connection, kProjectClear, row.id));
        // A separate loop, so that the affected tasks have all left the project before any parent
        // is set. row still holds the parent read at the start, although the column is NULL by
        // now.
        for (const TrashTaskRow& row : affected) {
            if (row.parent_task_id) {
                TRY(run_statement(connection, kParentPutBack, *row.parent_task_id, row.id));
            }
        }
    }
    // The deleted row keeps its project_id, which kTaskBack tests on a restore.
    for (const std::string& id : batch.deleted_ids) {
        TRY(run_statement(connection, kTaskDelete, stamp.occurred_at, id));
    }
    if (project) {
        TRY(run_statement(connection, kTemplatesOff, stamp.owner_id, action.id));
        TRY(run_statement(connection, kProjectDelete, stamp.occurred_at, action.id));
    }

    // A dependency between two deleted tasks was read twice.
    std::sort(batch.dependencies.begin(), batch.dependencies.end());
    // std::unique drops equal neighbours only, so the sort has to come first.
    batch.dependencies.erase(std::unique(batch.dependencies.begin(), batch.dependencies.end()),
                             batch.dependencies.end());
    batch.tasks.reserve(affected.size());
    // A task deleted at version 4 is saved with 4, while its row now holds 5.
    for (const TrashTaskRow& row : affected) batch.tasks.push_back(task_state_of(row));

    // The operation id becomes the batch id. deleted_at takes the command's time and
    // recovery_started_at the local clock; the restore window is counted from the second.
    return run_statement(connection, kBatchInsert, stamp.operation_id, stamp.owner_id,
                         action.target_type, action.id, set.title, stamp.occurred_at,
                         payload::write_text(batch), trash_clock_text(stamp.now));
}
