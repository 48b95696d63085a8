#include "store/content/content_checks.h"

#include <array>

#include "store/database.h"
#include "store/text_chars.h"
#include "store/validation.h"

namespace {

constexpr std::size_t kTitleLimit = 500;
constexpr std::size_t kBodyLimit = 100000;
constexpr std::size_t kLinkLimit = 100;
constexpr std::array<std::string_view, 7> kRecordTypes = {
    "note", "idea", "question", "evidence", "decision", "progress", "review"};

constexpr std::string_view kLiveProject =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=? AND deleted_at IS NULL)";
constexpr std::string_view kLiveTask =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE id=? AND owner_id=? AND deleted_at IS NULL)";
constexpr std::string_view kLinksDelete = "DELETE FROM record_links WHERE record_id=?";
constexpr std::string_view kLinkInsert =
    "INSERT OR IGNORE INTO record_links(record_id,target_type,target_id) VALUES(?,?,?)";

StoreResult<void> check_link(Connection& connection, std::string_view owner_id, const Link& link) {
    TRY(parse_object_id(link.target_id));
    std::string_view query;
    if (link.target_type == "task") {
        query = kLiveTask;
    } else if (link.target_type == "project") {
        query = kLiveProject;
    } else {
        return fail(StoreError::user("关联类型无效"));
    }
    if (!TRY(query_flag(connection, query, link.target_id, owner_id))) {
        return fail(StoreError::user("关联对象不存在或不属于本工作空间"));
    }
    return {};
}

}  // namespace

StoreResult<void> parse_object_id(std::string_view text) {
    if (!is_identifier_text(text)) return fail(StoreError::user("无效的对象标识"));
    return {};
}

StoreResult<void> validate_content_record(std::string_view title, std::string_view body,
                                          std::string_view record_type) {
    if (auto too_long = check_text_length(title, kTitleLimit)) return fail(*too_long);
    if (auto too_long = check_text_length(body, kBodyLimit)) return fail(*too_long);
    if (trim_unicode_white_space(title).empty() && trim_unicode_white_space(body).empty()) {
        return fail(StoreError::user("请填写标题或正文"));
    }
    for (std::string_view known : kRecordTypes) {
        if (record_type == known) return {};
    }
    return fail(StoreError::user("记录类型无效"));
}

StoreResult<void> check_workspace_project(Connection& connection, std::string_view owner_id,
                                          std::string_view project_id) {
    TRY(parse_object_id(project_id));
    if (!TRY(query_flag(connection, kLiveProject, project_id, owner_id))) {
        return fail(StoreError::user("项目不存在或不属于本工作空间"));
    }
    return {};
}

StoreResult<void> replace_record_links(Connection& connection, std::string_view owner_id,
                                       std::string_view record_id, std::span<const Link> links) {
    if (links.size() > kLinkLimit) return fail(StoreError::user("单条记录最多关联 100 个对象"));
    for (const Link& link : links) TRY(check_link(connection, owner_id, link));
    TRY(run_statement(connection, kLinksDelete, record_id));
    for (const Link& link : links) {
        TRY(run_statement(connection, kLinkInsert, record_id, link.target_type, link.target_id));
    }
    return {};
}
