/*
 * Replaces a project's stored schedule as a whole: the submitted plan is compared with the stored
 * leaves, validated, and only then written. check_plan_version is the gate for both plan actions,
 * run_schedule here and run_move. The raised plan version at the end makes a second request built
 * on the same reading fail with a state conflict.
 */
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/workspace/plan_actions.h"
#include "store/workspace/schedule_validation.h"

namespace {

constexpr std::string_view kPlanVersion =
    "SELECT plan_version FROM projects WHERE id=? AND owner_id=?";
// A task in the trash takes no part in the plan: it is no leaf, and a parent whose children are
// all in the trash is one.
constexpr std::string_view kLeafTasks =
    "SELECT id FROM tasks t WHERE owner_id=? AND project_id=? AND deleted_at IS NULL AND NOT "
    "EXISTS(SELECT 1 FROM tasks c WHERE c.owner_id=t.owner_id AND c.parent_task_id=t.id AND "
    "c.deleted_at IS NULL)";
// The trash has already taken the links of a task in it.
constexpr std::string_view kLinksDelete =
    "DELETE FROM task_dependencies WHERE owner_id=? AND task_id IN(SELECT id FROM tasks WHERE "
    "project_id=? AND owner_id=?)";
// A task in the trash keeps its row, so a restore finds its dates again.
constexpr std::string_view kScheduleRowsDelete =
    "DELETE FROM project_schedules WHERE owner_id=? AND task_id IN(SELECT id FROM tasks WHERE "
    "project_id=? AND owner_id=? AND deleted_at IS NULL)";
constexpr std::string_view kScheduleRowInsert =
    "INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES(?,?,?,?)";
constexpr std::string_view kLinkInsert =
    "INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES(?,?,?)";
constexpr std::string_view kPlanVersionBump =
    "UPDATE projects SET plan_version=plan_version+1 WHERE id=? AND owner_id=?";

StoreResult<std::vector<std::string>> read_leaf_tasks(Connection& connection,
                                                      std::string_view owner_id,
                                                      std::string_view project_id) {
    auto statement = TRY(connection.prepare(kLeafTasks));
    statement.bind_all(owner_id, project_id);
    std::vector<std::string> ids;
    while (TRY(statement.step())) ids.push_back(TRY(statement.text(0)));
    return ids;
}

// The entries name every leaf once and nothing else.
bool names_every_leaf_once(const std::vector<ScheduleEntry>& entries,
                           const std::vector<std::string>& leaves) {
    // A repeated id makes the set smaller than the list: entries A, A, B give 2 against 3 and
    // fail. With equal sizes one lookup per leaf settles it: leaves A, B, C against entries A, B,
    // D fail at C. A project without leaves accepts an empty list.
    std::unordered_set<std::string_view> ids;
    ids.reserve(entries.size());
    for (const ScheduleEntry& entry : entries) ids.insert(entry.task_id);
    if (ids.size() != entries.size() || ids.size() != leaves.size()) return false;
    for (const std::string& leaf : leaves) {
        if (!ids.contains(leaf)) return false;
    }
    return true;
}

StoreResult<void> write_entries(Connection& connection, std::string_view owner_id,
                                const std::vector<ScheduleEntry>& entries) {
    auto row = TRY(connection.prepare(kScheduleRowInsert));
    auto link = TRY(connection.prepare(kLinkInsert));
    // An entry without dates still gets its schedule row; validation has already ensured that
    // start and end are both set or both absent.
    for (const ScheduleEntry& entry : entries) {
        TRY(row.bind_all(owner_id, entry.task_id, entry.start, entry.end).run());
        row.reset();
        for (const std::string& predecessor : entry.dependencies) {
            TRY(link.bind_all(owner_id, entry.task_id, predecessor).run());
            link.reset();
        }
    }
    return {};
}

}  // namespace

StoreResult<void> check_plan_version(Connection& connection, std::string_view owner_id,
                                     std::string_view project_id, std::int64_t expected) {
    auto statement = TRY(connection.prepare(kPlanVersion));
    statement.bind_all(project_id, owner_id);
    // No row means the project is absent or belongs to another owner; both answer the same
    // conflict as a stale version.
    if (!TRY(statement.step())) return fail(StoreError::state_conflict());
    if (TRY(statement.integer(0)) != expected) return fail(StoreError::state_conflict());
    return {};
}

StoreResult<void> run_schedule(Connection& connection, std::string_view owner_id,
                               const WorkspaceSchedule& action) {
    TRY(check_plan_version(connection, owner_id, action.project_id, action.expected_plan_version));
    const auto leaves = TRY(read_leaf_tasks(connection, owner_id, action.project_id));
    // This has to precede validate_schedule_entries, which takes distinct task ids for granted and
    // looks predecessors up among the entries alone; an unknown one can be called a non-leaf only
    // because the entries are exactly the leaves.
    if (!names_every_leaf_once(action.entries, leaves)) {
        return fail(StoreError::state_conflict());
    }
    // Nothing is written before the whole plan has passed.
    TRY(validate_schedule_entries(action.entries));
    // Both deletes come before write_entries, or the new rows would go with the old ones. They
    // cover summary tasks too, and since the entries name leaves only, a task that has become a
    // parent loses any dates and links of its own here.
    TRY(run_statement(connection, kLinksDelete, owner_id, action.project_id, owner_id));
    TRY(run_statement(connection, kScheduleRowsDelete, owner_id, action.project_id, owner_id));
    TRY(write_entries(connection, owner_id, action.entries));
    return run_statement(connection, kPlanVersionBump, action.project_id, owner_id);
}
