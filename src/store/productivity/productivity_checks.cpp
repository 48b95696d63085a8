#include "store/productivity/productivity_checks.h"

#include "store/database.h"
#include "store/text_chars.h"

namespace {

constexpr std::string_view kLiveTask =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE id=? AND owner_id=? AND deleted_at IS NULL)";
constexpr std::string_view kLiveProject =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=? AND deleted_at IS NULL)";

}  // namespace

StoreResult<void> check_char_limit(std::string_view text, std::size_t limit) {
    if (count_chars(text) > limit) return fail(StoreError::user("内容超出长度限制"));
    return {};
}

StoreResult<void> require_task(Connection& connection, std::string_view owner_id,
                               std::string_view task_id) {
    if (!TRY(query_flag(connection, kLiveTask, task_id, owner_id))) {
        return fail(StoreError::user("任务不存在"));
    }
    return {};
}

StoreResult<void> require_project(Connection& connection, std::string_view owner_id,
                                  std::string_view project_id) {
    if (!TRY(query_flag(connection, kLiveProject, project_id, owner_id))) {
        return fail(StoreError::user("项目不存在"));
    }
    return {};
}
