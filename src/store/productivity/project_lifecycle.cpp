#include "store/productivity/project_lifecycle.h"

#include <string>
#include <vector>

#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"

namespace {

constexpr std::string_view kProjectVersion =
    "SELECT version FROM projects WHERE id=?1 AND owner_id=?2";
constexpr std::string_view kProjectPlanVersion =
    "SELECT plan_version FROM projects WHERE id=?1 AND owner_id=?2";
constexpr std::string_view kOpenTasksDeepestFirst =
    "WITH RECURSIVE tree(id,depth) AS(SELECT id,0 FROM tasks WHERE project_id=?1 AND "
    "owner_id=?2 AND parent_task_id IS NULL UNION ALL SELECT t.id,tree.depth+1 FROM tasks t JOIN "
    "tree ON t.parent_task_id=tree.id WHERE t.owner_id=?2) SELECT t.id FROM tree JOIN tasks t ON "
    "t.id=tree.id WHERE t.deleted_at IS NULL AND t.status NOT IN('completed','cancelled') ORDER "
    "BY depth DESC";
constexpr std::string_view kSaveProject =
    "UPDATE projects SET status=?,canceled=?,archived_at=CASE WHEN ? THEN "
    "COALESCE(archived_at,?) ELSE NULL END,focused=?,version=version+1 WHERE id=? AND "
    "owner_id=?";

// Finishing a project cancels its unfinished tasks, deepest first, once the user consents.
StoreResult<void> cancel_remaining_tasks(const StatusScope& scope,
                                         const ProductivityProject& action) {
    auto open = TRY(scope.connection.prepare(kOpenTasksDeepestFirst));
    open.bind_all(action.id, scope.owner_id);
    std::vector<std::string> remaining;
    while (TRY(open.step())) remaining.push_back(TRY(open.text(0)));
    if (remaining.empty()) return {};
    if (!action.cancel_remaining) {
        return fail(StoreError::user("请先移动剩余任务或明确确认批量取消"));
    }
    for (const auto& task_id : remaining) {
        TRY(apply_task_status(scope, task_id, "cancelled"));
    }
    return {};
}

}  // namespace

StoreResult<void> save_project_lifecycle(const StatusScope& scope,
                                         const ProductivityProject& action) {
    Connection& connection = scope.connection;
    TRY(require_project(connection, scope.owner_id, action.id));
    TRY(check_row_version(connection, kProjectVersion, action.id, scope.owner_id,
                          action.expected_version));
    TRY(check_row_version(connection, kProjectPlanVersion, action.id, scope.owner_id,
                          action.expected_plan_version));
    const bool finishing = action.status == "completed" || action.status == "cancelled";
    if (finishing) {
        TRY(cancel_remaining_tasks(scope, action));
    } else if (action.status == "active" || action.status == "paused") {
        if (action.archive) return fail(StoreError::user("仅结束项目可归档"));
    } else {
        return fail(StoreError::user("无效项目状态"));
    }
    const bool cancelled = action.status == "cancelled";
    const std::string_view stored = cancelled ? std::string_view("completed") : action.status;
    return run_statement(connection, kSaveProject, stored, cancelled ? 1 : 0, action.archive,
                         scope.occurred_at, action.focused, action.id, scope.owner_id);
}
