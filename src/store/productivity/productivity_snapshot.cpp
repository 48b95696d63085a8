#include "store/productivity/productivity_snapshot.h"

#include <string>
#include <vector>

#include "payload/utf8.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/row_texts.h"

namespace {

constexpr std::string_view kSettings =
    "SELECT json_object('timeZone',time_zone,'version',version) FROM workspace_settings "
    "WHERE owner_id=?1";

// `status` reads "waiting" for a waiting task that is still open; subtypes do not cross a
// sub-query, so the label array is read back through json().
constexpr std::string_view kTasks =
    "SELECT json_object('id',t.id,'title',t.title,'notes',t.notes,"
    "'completionCriteria',t.completion_criteria,'projectId',t.project_id,"
    "'parentId',t.parent_task_id,'sectionId',t.section_id,'rawStatus',t.status,"
    "'waiting',json(CASE WHEN t.waiting=1 THEN 'true' ELSE 'false' END),"
    "'statusReason',t.status_reason,"
    "'status',CASE WHEN t.waiting=1 AND t.status NOT IN ('completed','cancelled') THEN 'waiting' "
    "ELSE t.status END,"
    "'version',t.version,'plan',json(t.plan_value),'deadline',json(t.deadline_value),"
    "'followUp',json(t.follow_up_value),'priority',t.priority_level,'important',t.important,"
    "'waitingFor',t.waiting_for,'waitingNote',t.waiting_note,'completedAt',t.completed_at,"
    "'createdAt',t.created_at,'rank',t.task_rank,"
    "'labels',json((SELECT json_group_array(l.label_id) FROM task_labels l WHERE l.task_id=t.id)))"
    " FROM tasks t WHERE t.owner_id=?1 AND t.deleted_at IS NULL"
    " ORDER BY t.task_rank, t.created_at, t.id";

// The projects' last-change times in one pass over each journal instead of a walk of
// `content_events` and `project_events` per project (neither has an index on the project): every
// candidate time of every live project, ranked per project by its julian day, latest first. Equal
// days keep the first source in the order creation, project journal, content journal, mirror,
// then the greater text; times the database cannot read rank last.
constexpr std::string_view kProjects =
    "WITH live AS (SELECT id, created_at FROM projects WHERE owner_id=?1 AND deleted_at IS NULL),"
    " candidates(project_id, at, source) AS ("
    "SELECT id, created_at, 0 FROM live"
    " UNION ALL SELECT e.project_id, e.occurred_at, 1 FROM project_events e"
    " WHERE e.owner_id=?1 AND e.project_id IN (SELECT id FROM live)"
    " UNION ALL SELECT c.entity_id, c.occurred_at, 2 FROM content_events c"
    " WHERE c.owner_id=?1 AND c.entity_id IN (SELECT id FROM live)"
    " UNION ALL SELECT m.id, m.updated_at, 3 FROM lan_entities m"
    " WHERE m.kind='project' AND m.id IN (SELECT id FROM live)),"
    " ranked AS (SELECT project_id, at, row_number() OVER (PARTITION BY project_id"
    " ORDER BY julianday(at) DESC NULLS LAST, source, at DESC) AS n FROM candidates),"
    " latest AS (SELECT project_id, at FROM ranked WHERE n=1)"
    " SELECT json_object('id',p.id,'name',p.name,'outcome',p.outcome,'targetDate',p.target_date,"
    "'createdAt',p.created_at,'updatedAt',coalesce(l.at,p.created_at),"
    "'status',CASE WHEN p.canceled=1 THEN 'cancelled' ELSE p.status END,'version',p.version,"
    "'planVersion',p.plan_version,'focused',p.focused,'archivedAt',p.archived_at)"
    " FROM projects p LEFT JOIN latest l ON l.project_id=p.id"
    " WHERE p.owner_id=?1 AND p.deleted_at IS NULL ORDER BY p.created_at, p.id";

constexpr std::string_view kSections =
    "SELECT json_object('id',s.id,'projectId',s.project_id,'name',s.name,'rank',s.rank,"
    "'version',s.version) FROM sections s JOIN projects p ON p.id=s.project_id"
    " WHERE p.owner_id=?1 AND p.deleted_at IS NULL AND s.deleted_at IS NULL"
    " ORDER BY s.rank, s.id";

constexpr std::string_view kLabels =
    "SELECT json_object('id',id,'name',name,'version',version) FROM labels WHERE owner_id=?1"
    " ORDER BY name, id";

constexpr std::string_view kDays =
    "SELECT json_object('date',date,'outcome',outcome,'closing',closing,"
    "'focusIds',json(focus_ids),'version',version) FROM day_notes WHERE owner_id=?1";

constexpr std::string_view kLegacyPlans =
    "SELECT json_object('taskId',task_id,'date',execution_date,'focus',is_focus,"
    "'rank',focus_rank) FROM daily_plan_items WHERE owner_id=?1 AND removed=0 AND is_summary=0";

// The most recently inserted journal row first.
constexpr std::string_view kEvents =
    "SELECT json_object('id',id,'entityId',entity_id,'occurredAt',occurred_at,"
    "'payload',json(payload)) FROM content_events WHERE owner_id=?1 AND kind='productivity'"
    " ORDER BY rowid DESC";

constexpr std::string_view kReport = "SELECT report FROM migration_reports WHERE version=11";

struct ListQuery {
    std::string_view key;
    std::string_view sql;
};
constexpr ListQuery kLists[] = {
    {"settings", kSettings},       {"tasks", kTasks},   {"projects", kProjects},
    {"sections", kSections},       {"labels", kLabels}, {"days", kDays},
    {"legacyPlans", kLegacyPlans}, {"events", kEvents},
};

// The first column as text; bytes that are not UTF-8 become U+FFFD instead of failing the read.
std::string column_text(const Statement& statement) {
    sqlite3_stmt* raw = statement.raw();
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    const std::string_view bytes(data ? data : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
    if (payload::is_valid_utf8(bytes)) return std::string(bytes);
    std::string repaired;
    payload::append_utf8_repaired(repaired, bytes);
    return repaired;
}

StoreResult<std::vector<std::string>> read_texts(Connection& connection, std::string_view sql,
                                                 std::string_view owner_id) {
    auto statement = TRY(connection.prepare(sql));
    statement.bind_all(owner_id);
    std::vector<std::string> texts;
    while (TRY(statement.step())) texts.push_back(column_text(statement));
    return texts;
}

StoreResult<payload::Json> read_snapshot(Connection& connection, std::string_view owner_id) {
    payload::Json answer = payload::Json::object();
    for (const ListQuery& list : kLists) {
        auto texts = TRY(read_texts(connection, list.sql, owner_id));
        auto values = TRY(parse_row_texts(std::move(texts)));
        payload::Json array = payload::Json::array();
        array.get_ref<payload::Json::array_t&>() = std::move(values);
        answer[std::string(list.key)] = std::move(array);
    }
    auto report = TRY(connection.prepare(kReport));
    TRY(report.step_one());
    answer["migrationReport"] = column_text(report);
    return answer;
}

}  // namespace

StoreResult<payload::Json> read_productivity_snapshot(OpenDatabase& database) {
    return in_transaction(*database.pool, [&](Connection& connection) {
        return read_snapshot(connection, database.owner_id);
    });
}
