#include "store/productivity/productivity_checks.h"

#include <algorithm>

#include "store/database.h"
#include "store/text_chars.h"

namespace {

constexpr std::string_view kLiveTask =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE id=? AND owner_id=? AND deleted_at IS NULL)";
constexpr std::string_view kLiveProject =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=? AND deleted_at IS NULL)";

constexpr std::string_view kLiveTaskVersions =
    "SELECT id,version FROM tasks WHERE owner_id=? AND deleted_at IS NULL ORDER BY id";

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

StoreResult<void> check_task_list_versions(Connection& connection, std::string_view owner_id,
                                           const std::vector<payload::VersionPair>& expected) {
    std::vector<const payload::VersionPair*> sorted;
    sorted.reserve(expected.size());
    for (const auto& pair : expected) sorted.push_back(&pair);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return *a < *b; });

    const auto changed = [] { return fail(StoreError::state_conflict("任务已改变，请重新预览")); };
    auto live = TRY(connection.prepare(kLiveTaskVersions));
    live.bind_all(owner_id);
    std::size_t at = 0;
    while (TRY(live.step())) {
        if (at == sorted.size()) return changed();
        const auto id = TRY(live.text_view(0));
        const std::int64_t version = TRY(live.integer(1));
        if (!id || *id != sorted[at]->first || version != sorted[at]->second) return changed();
        ++at;
    }
    if (at != sorted.size()) return changed();
    return {};
}
