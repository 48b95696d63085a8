#include "store/ai_context/ai_project_context.h"

#include <chrono>
#include <string>
#include <utility>

#include "runtime/clock.h"
#include "store/row_records.h"
#include "store/validation.h"
#include "time/time_zones.h"

namespace {

using payload::Json;

constexpr std::size_t kMostTasks = 100;

constexpr std::string_view kProjectSelect =
    "SELECT name,outcome,version,plan_version FROM projects WHERE id=?1 AND owner_id=?2 AND "
    "deleted_at IS NULL AND archived_at IS NULL AND canceled=0 AND status='active'";

// One row past the limit tells an oversized project. The estimate and the plan-item date come
// from the task's newest live item (neither removed nor a summary, newest by time, then by
// insertion); a waiting task shows as waiting, with whom and why.
constexpr std::string_view kTaskSelect =
    "SELECT t.id,t.title,CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END AS status,"
    "t.version,t.parent_task_id,coalesce(i.estimated_minutes,t.default_estimated_minutes) AS "
    "estimated_minutes,t.completion_criteria,CASE WHEN t.waiting=1 THEN "
    "t.waiting_for||' '||t.waiting_note ELSE t.status_reason END AS status_reason,"
    "s.start_date AS planned_start,s.end_date AS planned_end,i.execution_date,t.plan_value "
    "FROM tasks t LEFT JOIN daily_plan_items i ON i.rowid=(SELECT n.rowid FROM daily_plan_items n "
    "WHERE n.owner_id=t.owner_id AND n.task_id=t.id AND n.removed=0 AND n.is_summary=0 ORDER BY "
    "n.created_at DESC,n.rowid DESC LIMIT 1) LEFT JOIN project_schedules s ON "
    "s.owner_id=t.owner_id AND s.task_id=t.id WHERE t.owner_id=?1 AND t.project_id=?2 AND "
    "t.deleted_at IS NULL ORDER BY t.created_at,t.id LIMIT 101";

constexpr std::string_view kDependencySelect =
    "SELECT d.task_id,d.predecessor_id FROM task_dependencies d JOIN tasks t ON "
    "t.owner_id=d.owner_id AND t.id=d.task_id WHERE d.owner_id=?1 AND t.project_id=?2 AND "
    "t.deleted_at IS NULL ORDER BY d.predecessor_id";

constexpr std::string_view kZoneSelect =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";

constexpr std::string_view kRecoverySelect =
    "SELECT c.version,c.updated_at,c.definition_of_done,c.blocker_text,c.last_context,"
    "c.restart_hint,c.waiting_note,c.review_date,c.next_action_task_id,c.next_action_cleared "
    "FROM project_context c JOIN projects p ON p.id=c.project_id WHERE c.project_id=?2 AND "
    "p.owner_id=?1 AND p.deleted_at IS NULL";

// The scope is the project and each of its tasks, trashed ones included. A record counts when
// one of its links is in scope and none is outside it.
constexpr std::string_view kScopedRecordSelect =
    "SELECT r.id,r.version,r.title,r.body,r.record_type,r.updated_at FROM records r WHERE "
    "r.owner_id=?1 AND r.deleted_at IS NULL AND r.id IN (SELECT l.record_id FROM record_links l "
    "WHERE (l.target_type='project' AND l.target_id=?2) OR (l.target_type='task' AND "
    "l.target_id IN (SELECT id FROM tasks WHERE owner_id=?1 AND project_id=?2))) AND NOT EXISTS "
    "(SELECT 1 FROM record_links o WHERE o.record_id=r.id AND NOT ((o.target_type='project' AND "
    "o.target_id=?2) OR (o.target_type='task' AND o.target_id IN (SELECT id FROM tasks WHERE "
    "owner_id=?1 AND project_id=?2)))) ORDER BY r.updated_at DESC,r.id LIMIT 5";

constexpr std::string_view kDefaultZone = "UTC";

StoreError stale_project() { return StoreError::coded("AI_STALE_PROJECT"); }

Json text_cut(std::string_view text, std::size_t limit, bool& truncated) {
    auto cut = truncate_chars(text, limit);
    if (cut.truncated) truncated = true;
    return std::move(cut.text);
}

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

StoreResult<Json> read_project(Connection& connection, std::string_view owner_id,
                               std::string_view project_id, bool& truncated) {
    Statement select = TRY(connection.prepare(kProjectSelect));
    select.bind_all(project_id, owner_id);
    if (!TRY(select.step())) return fail(stale_project());
    Json project = Json::object();
    project["id"] = std::string(project_id);
    project["name"] = text_cut(TRY(select.text("name")), 250, truncated);
    project["outcome"] = text_cut(TRY(select.text("outcome")), 2000, truncated);
    project["version"] = TRY(select.integer("version"));
    project["planVersion"] = TRY(select.integer("plan_version"));
    return project;
}

StoreResult<std::vector<std::pair<std::string, std::string>>> read_dependencies(
    Connection& connection, std::string_view owner_id, std::string_view project_id) {
    Statement select = TRY(connection.prepare(kDependencySelect));
    select.bind_all(owner_id, project_id);
    std::vector<std::pair<std::string, std::string>> pairs;
    while (TRY(select.step())) pairs.emplace_back(TRY(select.text(0)), TRY(select.text(1)));
    return pairs;
}

StoreResult<std::string> read_zone(Connection& connection, std::string_view owner_id) {
    Statement select = TRY(connection.prepare(kZoneSelect));
    select.bind_all(owner_id);
    if (!TRY(select.step())) return std::string(kDefaultZone);
    std::string zone = TRY(select.text(0));
    if (!is_time_zone_name(zone))
        return fail(StoreError::technical("项目时区无效，请先检查设置。"));
    return zone;
}

Json recovery_json(const ProjectContextRow& row, bool& truncated) {
    Json recovery = Json::object();
    recovery["version"] = row.version;
    recovery["updatedAt"] = row.updated_at;
    recovery["definitionOfDone"] = text_cut(row.definition_of_done, 1000, truncated);
    recovery["blockerText"] = text_cut(row.blocker_text, 1000, truncated);
    recovery["lastContext"] = text_cut(row.last_context, 1000, truncated);
    recovery["restartHint"] = text_cut(row.restart_hint, 1000, truncated);
    recovery["waitingNote"] = text_cut(row.waiting_note, 1000, truncated);
    recovery["reviewDate"] = optional_text(row.review_date);
    recovery["nextActionTaskId"] = optional_text(row.next_action_task_id);
    recovery["nextActionCleared"] = row.next_action_cleared;
    return recovery;
}

StoreResult<Json> read_snapshot(Connection& connection, std::string_view owner_id,
                                std::string_view project_id) {
    bool truncated = false;
    Json project = TRY(read_project(connection, owner_id, project_id, truncated));

    Statement task_select = TRY(connection.prepare(kTaskSelect));
    task_select.bind_all(owner_id, project_id);
    auto tasks = TRY(read_records<ProjectSnapshotTaskRow>(task_select));
    if (tasks.size() > kMostTasks) return fail(StoreError::coded("AI_PROJECT_TOO_LARGE"));
    const auto dependencies = TRY(read_dependencies(connection, owner_id, project_id));

    const std::string zone = TRY(read_zone(connection, owner_id));
    const auto now = std::chrono::floor<std::chrono::seconds>(current_time());

    Json snapshot = Json::object();
    snapshot["date"] = local_date_in_zone(zone, now);
    snapshot["timeZone"] = zone;
    snapshot["project"] = std::move(project);
    snapshot["tasks"] = ai_task_json(std::move(tasks), dependencies, zone, truncated);
    snapshot["source"] = nullptr;
    auto recovery = TRY(read_recovery_context(connection, owner_id, project_id));
    snapshot["recovery"] = recovery ? recovery_json(*recovery, truncated) : Json(nullptr);
    snapshot["recentRecords"] =
        ai_record_json(TRY(read_scoped_records(connection, owner_id, project_id)), truncated);
    snapshot["truncated"] = truncated;
    return snapshot;
}

}  // namespace

StoreResult<std::optional<ProjectContextRow>> read_recovery_context(Connection& connection,
                                                                    std::string_view owner_id,
                                                                    std::string_view project_id) {
    Statement select = TRY(connection.prepare(kRecoverySelect));
    select.bind_all(owner_id, project_id);
    if (!TRY(select.step())) return std::optional<ProjectContextRow>{};
    return std::optional<ProjectContextRow>(TRY(read_record<ProjectContextRow>(select)));
}

StoreResult<std::vector<ProjectRecordRow>> read_scoped_records(Connection& connection,
                                                               std::string_view owner_id,
                                                               std::string_view project_id) {
    Statement select = TRY(connection.prepare(kScopedRecordSelect));
    select.bind_all(owner_id, project_id);
    return read_records<ProjectRecordRow>(select);
}

StoreResult<Json> read_ai_project_context(OpenDatabase& database, std::string_view project_id) {
    if (!is_identifier_text(project_id)) return fail(stale_project());
    return in_transaction(*database.pool, [&](Connection& connection) {
        return read_snapshot(connection, database.owner_id, project_id);
    });
}
