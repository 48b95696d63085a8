#include "store/productivity/sections.h"

#include <optional>
#include <string>

#include "store/database.h"
#include "store/productivity/productivity_checks.h"
#include "store/productivity/productivity_command.h"
#include "store/text_chars.h"

namespace {

constexpr std::size_t kNameLimit = 500;

// Sections belong to the owner through their project.
constexpr std::string_view kSectionVersion =
    "SELECT s.version FROM sections s JOIN projects p ON p.id=s.project_id "
    "WHERE s.id=?1 AND p.owner_id=?2";
// By id alone: a section of any other project, whoever holds it, is refused.
constexpr std::string_view kSectionProject = "SELECT project_id FROM sections WHERE id=?";
constexpr std::string_view kDetachLiveTasks =
    "UPDATE tasks SET section_id=NULL,version=version+1 WHERE section_id=? AND owner_id=? AND "
    "deleted_at IS NULL";
// Any task that names the section keeps the row from being removed, so this one asks of all.
constexpr std::string_view kTrashedTasksRemain =
    "SELECT EXISTS(SELECT 1 FROM tasks WHERE section_id=? AND deleted_at IS NOT NULL)";
constexpr std::string_view kMarkDeleted =
    "UPDATE sections SET deleted_at=?,version=version+1 WHERE id=? AND project_id=?";
constexpr std::string_view kDeleteSection = "DELETE FROM sections WHERE id=? AND project_id=?";
constexpr std::string_view kUpsertSection =
    "INSERT INTO sections(id,project_id,name,rank) VALUES(?,?,?,?) ON CONFLICT(id) DO UPDATE SET "
    "name=excluded.name,rank=excluded.rank,version=sections.version+1 "
    "WHERE project_id=excluded.project_id";

StoreResult<void> check_project_of_section(Connection& connection,
                                           const ProductivitySection& section) {
    auto current = TRY(connection.prepare(kSectionProject));
    current.bind_all(section.id);
    if (!TRY(current.step())) return {};
    if (TRY(current.text(0)) != section.project_id) {
        return fail(StoreError::user("分区不属于该项目"));
    }
    return {};
}

// Live tasks leave the section. Trashed tasks cannot be updated and keep naming it, so while
// any do the row stays, marked deleted; otherwise it goes.
StoreResult<void> delete_section(Connection& connection, std::string_view owner_id,
                                 std::string_view occurred_at, const ProductivitySection& section) {
    TRY(run_statement(connection, kDetachLiveTasks, section.id, owner_id));
    if (TRY(query_flag(connection, kTrashedTasksRemain, section.id))) {
        return run_statement(connection, kMarkDeleted, occurred_at, section.id, section.project_id);
    }
    return run_statement(connection, kDeleteSection, section.id, section.project_id);
}

}  // namespace

StoreResult<void> save_section(Connection& connection, std::string_view owner_id,
                               std::string_view occurred_at, const ProductivitySection& section) {
    TRY(require_project(connection, owner_id, section.project_id));
    TRY(check_row_version(connection, kSectionVersion, section.id, owner_id,
                          section.expected_version));
    TRY(check_char_limit(section.name, kNameLimit));
    TRY(check_project_of_section(connection, section));
    if (section.delete_) return delete_section(connection, owner_id, occurred_at, section);
    const std::string_view name = trim_unicode_white_space(section.name);
    if (name.empty() || section.rank < 0) {
        return fail(StoreError::user("请检查分区名称和顺序"));
    }
    return run_statement(connection, kUpsertSection, section.id, section.project_id, name,
                         section.rank);
}
