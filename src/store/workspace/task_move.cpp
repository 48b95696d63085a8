/*
 * Moves one task within a project's tree. run_move checks the plan version, reads the former
 * parent, vets and converts the new one, works out the sibling order in memory and then writes the
 * parent and the ranks. The conversion happens before the order is known, so a later failure, such
 * as a chosen sibling that is gone, relies on the surrounding transaction to undo it.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/subtasks/summary_conversion.h"
#include "store/workspace/plan_actions.h"

namespace {

constexpr std::string_view kFormerParent =
    "SELECT parent_task_id FROM tasks WHERE id=? AND owner_id=? AND project_id=?";
constexpr std::string_view kParentStatus =
    "SELECT status FROM tasks WHERE id=? AND owner_id=? AND project_id=?";
// The walk starts with the moved task itself, so choosing it as its own parent is caught as well.
// UNION drops ids already found, which ends the recursion even if parent links formed a loop.
constexpr std::string_view kWithinSubtree =
    "WITH RECURSIVE descendants(id) AS(SELECT ? UNION SELECT t.id FROM tasks t JOIN descendants "
    "d ON t.parent_task_id=d.id WHERE t.owner_id=?) SELECT EXISTS(SELECT 1 FROM descendants "
    "WHERE id=?)";
constexpr std::string_view kHasDependencies =
    "SELECT EXISTS(SELECT 1 FROM task_dependencies WHERE owner_id=? AND (task_id=? OR "
    "predecessor_id=?))";
// No date is compared, so an unremoved item from a past day also asks for the confirmation.
constexpr std::string_view kHasOpenPlanItems =
    "SELECT EXISTS(SELECT 1 FROM daily_plan_items WHERE owner_id=? AND task_id=? AND "
    "is_summary=0 AND removed=0)";
// A sibling in the trash keeps its rank: the schema refuses every update of a trashed task.
constexpr std::string_view kSiblings =
    "SELECT id FROM tasks WHERE owner_id=? AND project_id=? AND parent_task_id IS ? AND id<>? "
    "AND deleted_at IS NULL ORDER BY task_rank,created_at,rowid";
constexpr std::string_view kParentUpdate =
    "UPDATE tasks SET parent_task_id=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kRankUpdate =
    "UPDATE tasks SET task_rank=?,version=version+1 WHERE id=? AND owner_id=?";
constexpr std::string_view kVersionBump =
    "UPDATE tasks SET version=version+1 WHERE id=? AND owner_id=?";

// A waiting task is stored as "todo" and counts as open.
bool is_open_task_status(const std::optional<std::string>& status) {
    // An empty optional compares unequal to every word, so a parent that was not found is refused
    // like a finished one.
    return status == "todo" || status == "in_progress" || status == "blocked";
}

// The task's parent (none at the top level), or "STATE_CONFLICT" when it is not in the project.
StoreResult<std::optional<std::string>> read_former_parent(Connection& connection,
                                                           std::string_view owner_id,
                                                           const WorkspaceMove& action) {
    auto statement = TRY(connection.prepare(kFormerParent));
    statement.bind_all(action.task_id, owner_id, action.project_id);
    if (!TRY(statement.step())) return fail(StoreError::state_conflict());
    return statement.optional_text(0);
}

StoreResult<std::optional<std::string>> read_parent_status(Connection& connection,
                                                           std::string_view owner_id,
                                                           const WorkspaceMove& action,
                                                           std::string_view parent_id) {
    auto statement = TRY(connection.prepare(kParentStatus));
    statement.bind_all(parent_id, owner_id, action.project_id);
    if (!TRY(statement.step())) return std::optional<std::string>();
    return statement.optional_text(0);
}

// The new parent must be an open task of the project outside the moved subtree, free of
// predecessor links; it then becomes a summary task (open plan items only once confirmed).
StoreResult<void> prepare_new_parent(Connection& connection, std::string_view owner_id,
                                     const WorkspaceMove& action, std::string_view parent_id) {
    const auto status = TRY(read_parent_status(connection, owner_id, action, parent_id));
    if (!is_open_task_status(status)) {
        return fail(StoreError::user("请选择同项目中未完成的父任务"));
    }
    // With A over B over C, moving A under C finds C in the subtree of A and is refused; moving C
    // under A searches only C and passes.
    if (TRY(query_flag(connection, kWithinSubtree, action.task_id, owner_id, parent_id))) {
        return fail(StoreError::user("不能移入自己或自己的子任务"));
    }
    // The parent is tested at both ends of a link, because schedule links join leaves only and
    // this task is about to stop being one.
    if (TRY(query_flag(connection, kHasDependencies, owner_id, parent_id, parent_id))) {
        return fail(StoreError::user("目标父任务存在依赖，请先在甘特图移除其依赖关系"));
    }
    if (TRY(query_flag(connection, kHasOpenPlanItems, owner_id, parent_id)) &&
        !action.confirm_summary_plan) {
        return fail(StoreError::user("请确认将目标父任务的已有安排转换为汇总记录"));
    }
    return convert_to_summary_task(connection, owner_id, parent_id);
}

// The live tasks of the new group in order, with the moved task at its chosen place.
StoreResult<std::vector<std::string>> arrange_group(Connection& connection,
                                                    std::string_view owner_id,
                                                    const WorkspaceMove& action) {
    auto statement = TRY(connection.prepare(kSiblings));
    // An absent parent is matched by IS, where = would match nothing, so top-level tasks form a
    // group too. The moved task is left out because it is inserted again below.
    statement.bind_all(owner_id, action.project_id, action.parent_task_id, action.task_id);
    std::vector<std::string> group;
    while (TRY(statement.step())) group.push_back(TRY(statement.text(0)));
    // Taken after the loop, since push_back can invalidate iterators. Siblings A, B, C with B
    // chosen become A, moved, B, C; without a choice the moved task goes last. A chosen task that
    // is trashed or in another group is not found.
    auto place = group.end();
    if (action.before_task_id) {
        place = std::find(group.begin(), group.end(), *action.before_task_id);
        if (place == group.end()) return fail(StoreError::state_conflict());
    }
    group.insert(place, action.task_id);
    return group;
}

}  // namespace

StoreResult<void> run_move(Connection& connection, std::string_view owner_id,
                           const WorkspaceMove& action) {
    TRY(check_plan_version(connection, owner_id, action.project_id, action.expected_plan_version));
    // This must be read before kParentUpdate overwrites it.
    const auto former_parent = TRY(read_former_parent(connection, owner_id, action));
    if (action.parent_task_id) {
        TRY(prepare_new_parent(connection, owner_id, action, *action.parent_task_id));
    }
    const auto group = TRY(arrange_group(connection, owner_id, action));
    TRY(run_statement(connection, kParentUpdate, action.parent_task_id, action.task_id, owner_id));
    // The whole group is renumbered, ranks that stay included; the former group keeps its gaps.
    auto rank = TRY(connection.prepare(kRankUpdate));
    // The moved task is in the group too, so its version rises twice: once with the parent and
    // once with the rank.
    for (std::size_t i = 0; i < group.size(); ++i) {
        TRY(rank.bind_all(static_cast<std::int64_t>(i), group[i], owner_id).run());
        rank.reset();
    }
    // Reordering under the same parent skips this. A move to the top level does not, since an
    // empty optional differs from a set one.
    if (former_parent && former_parent != action.parent_task_id) {
        TRY(run_statement(connection, kVersionBump, *former_parent, owner_id));
    }
    return {};
}
