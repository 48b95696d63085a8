#include "store/productivity/task_moves.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"

namespace {

// ---- move ----

constexpr std::string_view kTaskVersion =
    "SELECT version FROM tasks WHERE id=?1 AND owner_id=?2 AND deleted_at IS NULL";
constexpr std::string_view kClosedProject =
    "SELECT status IN('completed','archived') OR canceled=1 OR archived_at IS NOT NULL FROM "
    "projects WHERE id=? AND owner_id=?";
// The task first, then its live descendants by depth. Tasks in the trash stay where they are:
// the schema refuses every update of one, and the page's preview does not count them.
constexpr std::string_view kSubtree =
    "WITH RECURSIVE tree(id,parent,depth) AS(SELECT id,parent_task_id,0 FROM tasks WHERE id=? "
    "AND owner_id=? UNION ALL SELECT t.id,t.parent_task_id,tree.depth+1 FROM tasks t JOIN tree "
    "ON t.parent_task_id=tree.id WHERE t.owner_id=? AND t.deleted_at IS NULL) SELECT id,parent "
    "FROM tree ORDER BY depth";
constexpr std::string_view kParent =
    "SELECT project_id,section_id,status FROM tasks WHERE id=? AND owner_id=?";
// Sections belong to the owner through their project.
constexpr std::string_view kSectionProject =
    "SELECT s.project_id FROM sections s JOIN projects p ON p.id=s.project_id WHERE s.id=? AND "
    "p.owner_id=?";
constexpr std::string_view kDetach =
    "UPDATE tasks SET parent_task_id=NULL WHERE id=? AND owner_id=?";
constexpr std::string_view kCurrentProject =
    "SELECT project_id FROM tasks WHERE id=? AND owner_id=?";
constexpr std::string_view kHasDependencies =
    "SELECT EXISTS(SELECT 1 FROM task_dependencies WHERE owner_id=? AND (task_id=? OR "
    "predecessor_id=?))";
constexpr std::string_view kReattach =
    "UPDATE tasks SET project_id=?,parent_task_id=?,section_id=?,version=version+1 WHERE id=? "
    "AND owner_id=?";

using OptionalText = std::optional<std::string>;

struct SubtreeTask {
    std::string id;
    OptionalText parent;
};

StoreResult<std::vector<SubtreeTask>> read_subtree(Connection& connection,
                                                   std::string_view owner_id,
                                                   std::string_view task_id) {
    auto statement = TRY(connection.prepare(kSubtree));
    statement.bind_all(task_id, owner_id, owner_id);
    std::vector<SubtreeTask> tasks;
    while (TRY(statement.step())) {
        tasks.push_back({TRY(statement.text(0)), TRY(statement.optional_text(1))});
    }
    return tasks;
}

StoreResult<void> require_open_project(Connection& connection, std::string_view owner_id,
                                       std::string_view project_id) {
    TRY(require_project(connection, owner_id, project_id));
    if (TRY(query_flag(connection, kClosedProject, project_id, owner_id))) {
        return fail(StoreError::user("目标项目必须先重开"));
    }
    return {};
}

// The new parent: outside the subtree, live, in the target project and not finished. Answers
// its section, which the moved tasks take.
StoreResult<OptionalText> check_parent(Connection& connection, std::string_view owner_id,
                                       const ProductivityMove& move,
                                       const std::vector<SubtreeTask>& subtree) {
    const std::string& parent_id = *move.parent_id;
    if (std::any_of(subtree.begin(), subtree.end(),
                    [&](const SubtreeTask& task) { return task.id == parent_id; })) {
        return fail(StoreError::user("不能循环引用"));
    }
    TRY(require_task(connection, owner_id, parent_id));
    auto parent = TRY(connection.prepare(kParent));
    parent.bind_all(parent_id, owner_id);
    TRY(parent.step_one());
    const OptionalText project = TRY(parent.optional_text(0));
    const OptionalText section = TRY(parent.optional_text(1));
    const std::string status = TRY(parent.text(2));
    if (project != move.project_id || status == "completed" || status == "cancelled") {
        return fail(StoreError::user("父任务须属于相同项目且尚未结束"));
    }
    return section;
}

StoreResult<void> check_section(Connection& connection, std::string_view owner_id,
                                std::string_view section_id, const OptionalText& project_id) {
    auto statement = TRY(connection.prepare(kSectionProject));
    statement.bind_all(section_id, owner_id);
    if (!TRY(statement.step()) || TRY(statement.optional_text(0)) != project_id) {
        return fail(StoreError::user("分区不属于目标项目"));
    }
    return {};
}

StoreResult<void> reattach(Connection& connection, std::string_view owner_id,
                           const SubtreeTask& task, const OptionalText& parent,
                           const OptionalText& project_id, const OptionalText& section_id) {
    auto current = TRY(connection.prepare(kCurrentProject));
    current.bind_all(task.id, owner_id);
    TRY(current.step_one());
    if (TRY(current.optional_text(0)) != project_id &&
        TRY(query_flag(connection, kHasDependencies, owner_id, task.id, task.id))) {
        return fail(StoreError::user("跨项目移动前请解除甘特依赖"));
    }
    return run_statement(connection, kReattach, project_id, parent, section_id, task.id, owner_id);
}

// ---- reorder ----

constexpr std::size_t kOrderLimit = 100;
constexpr std::string_view kLiveTopLevelTask =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE id=? AND owner_id=? AND deleted_at IS NULL AND "
    "parent_task_id IS NULL)";
constexpr std::string_view kOrderedChildren =
    "SELECT id FROM tasks WHERE owner_id=? AND parent_task_id=? AND deleted_at IS NULL AND "
    "status<>'cancelled' ORDER BY task_rank,created_at,id";
constexpr std::string_view kRank =
    "UPDATE tasks SET task_rank=?,version=version+1 WHERE id=? AND owner_id=?";

StoreResult<void> check_order_list(const std::vector<std::string>& ids) {
    if (ids.empty() || ids.size() > kOrderLimit) return fail(StoreError::user("子任务数量无效"));
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : ids) {
        if (!seen.insert(id).second) return fail(StoreError::user("子任务顺序重复"));
    }
    return {};
}

}  // namespace

StoreResult<void> move_task(Connection& connection, std::string_view owner_id,
                            const ProductivityMove& move) {
    TRY(check_task_list_versions(connection, owner_id, move.expected_tasks));
    TRY(check_row_version(connection, kTaskVersion, move.id, owner_id, move.expected_version));
    if (move.project_id) TRY(require_open_project(connection, owner_id, *move.project_id));
    const auto subtree = TRY(read_subtree(connection, owner_id, move.id));
    if (static_cast<std::int64_t>(subtree.size()) != move.confirm_count) {
        return fail(StoreError::user("任务数量已改变，请重新预览"));
    }
    OptionalText section = move.section_id;
    if (move.parent_id) section = TRY(check_parent(connection, owner_id, move, subtree));
    if (section) TRY(check_section(connection, owner_id, *section, move.project_id));

    // Detached first, deepest first, so that no task meets a child of another project on the
    // way; then attached again from the moved task down.
    for (auto task = subtree.rbegin(); task != subtree.rend(); ++task) {
        TRY(run_statement(connection, kDetach, task->id, owner_id));
    }
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        const OptionalText& parent = i == 0 ? move.parent_id : subtree[i].parent;
        TRY(reattach(connection, owner_id, subtree[i], parent, move.project_id, section));
    }
    return {};
}

StoreResult<void> reorder_subtasks(Connection& connection, std::string_view owner_id,
                                   const ProductivityReorder& reorder) {
    TRY(check_order_list(reorder.ordered_ids));
    if (!TRY(query_flag(connection, kLiveTopLevelTask, reorder.parent_id, owner_id))) {
        return fail(StoreError::user("父任务不存在"));
    }
    auto children = TRY(connection.prepare(kOrderedChildren));
    children.bind_all(owner_id, reorder.parent_id);
    std::vector<std::string> current;
    while (TRY(children.step())) current.push_back(TRY(children.text(0)));
    std::vector<std::string> wanted = reorder.ordered_ids;
    std::sort(current.begin(), current.end());
    std::sort(wanted.begin(), wanted.end());
    if (current != wanted) return fail(StoreError::state_conflict());
    auto rank = TRY(connection.prepare(kRank));
    for (std::size_t i = 0; i < reorder.ordered_ids.size(); ++i) {
        TRY(rank.bind_all(static_cast<std::int64_t>(i), reorder.ordered_ids[i], owner_id).run());
        rank.reset();
    }
    return {};
}
