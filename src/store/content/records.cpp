// The context and record actions of the content command.
#include <sqlite3.h>

#include "store/content/content_actions.h"
#include "store/content/content_checks.h"
#include "store/database.h"
#include "store/text_chars.h"
#include "time/calendar_date.h"

namespace {

constexpr std::size_t kContextTextLimit = 100000;

// An open, unblocked leaf of an active project: the only task a context may name as next.
constexpr std::string_view kReadyLeaf =
    "SELECT EXISTS(SELECT 1 FROM tasks t JOIN projects p ON p.id=t.project_id WHERE t.id=?1 AND "
    "t.owner_id=?2 AND t.project_id=?3 AND t.status IN ('todo','in_progress') AND t.waiting=0 "
    "AND t.deleted_at IS NULL AND p.status='active' AND p.deleted_at IS NULL AND NOT "
    "EXISTS(SELECT 1 FROM tasks c WHERE c.parent_task_id=t.id AND c.deleted_at IS NULL) AND NOT "
    "EXISTS(SELECT 1 FROM task_dependencies d JOIN tasks b ON b.id=d.predecessor_id WHERE "
    "d.task_id=t.id AND b.status<>'completed'))";
constexpr std::string_view kContextVersion =
    "SELECT version FROM project_context WHERE project_id=?";
constexpr std::string_view kContextInsert =
    "INSERT INTO project_context(project_id,definition_of_done,blocker_text,review_date,"
    "next_action_task_id,last_context,restart_hint,waiting_note,version,updated_at) "
    "VALUES(?,?,?,?,?,?,?,?,0,?)";
constexpr std::string_view kContextUpdate =
    "UPDATE project_context SET definition_of_done=?,blocker_text=?,review_date=?,"
    "next_action_task_id=?,last_context=?,restart_hint=?,waiting_note=?,version=version+1,"
    "updated_at=?,next_action_cleared=0 WHERE project_id=?";

constexpr std::string_view kWeeklyReview =
    "SELECT EXISTS(SELECT 1 FROM weekly_reviews w JOIN records r ON r.id=w.record_id WHERE "
    "w.record_id=? AND r.owner_id=?)";
constexpr std::string_view kRecordUpdate =
    "UPDATE records SET title=?,body=?,record_type=?,updated_at=?,version=version+1 WHERE id=? "
    "AND owner_id=? AND version=? AND deleted_at IS NULL";
constexpr std::string_view kRecordInsert =
    "INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) "
    "VALUES(?,?,?,?,?,?,?)";

StoreResult<void> check_context_texts(const ContentContext& context) {
    for (const std::string* text :
         {&context.definition_of_done, &context.blocker_text, &context.last_context,
          &context.restart_hint, &context.waiting_note}) {
        if (auto too_long = check_text_length(*text, kContextTextLimit)) return fail(*too_long);
    }
    return {};
}

StoreResult<std::optional<std::int64_t>> stored_context_version(Connection& connection,
                                                                std::string_view project_id) {
    auto select = TRY(connection.prepare(kContextVersion));
    select.bind_all(project_id);
    if (!TRY(select.step())) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(TRY(select.integer(0)));
}

}  // namespace

StoreResult<std::string> apply_context(Connection& connection, const ContentFrame& frame,
                                       const ContentContext& context) {
    TRY(check_workspace_project(connection, frame.owner_id, context.project_id));
    TRY(check_context_texts(context));
    if (context.review_date) TRY(parse_iso_date(*context.review_date));
    if (context.next_action_task_id &&
        !TRY(query_flag(connection, kReadyLeaf, *context.next_action_task_id, frame.owner_id,
                        context.project_id))) {
        return fail(StoreError::user("下一步必须是本项目未阻塞的可执行叶子任务，且项目正在进行中"));
    }
    // A first save sends no version; every later one sends the stored one.
    const auto stored = TRY(stored_context_version(connection, context.project_id));
    if (stored != context.expected_version) return fail(StoreError::state_conflict());
    if (!stored) {
        TRY(run_statement(connection, kContextInsert, context.project_id,
                          context.definition_of_done, context.blocker_text, context.review_date,
                          context.next_action_task_id, context.last_context, context.restart_hint,
                          context.waiting_note, frame.occurred_at));
    } else {
        TRY(run_statement(connection, kContextUpdate, context.definition_of_done,
                          context.blocker_text, context.review_date, context.next_action_task_id,
                          context.last_context, context.restart_hint, context.waiting_note,
                          frame.occurred_at, context.project_id));
    }
    return context.project_id;
}

StoreResult<std::string> apply_record(Connection& connection, const ContentFrame& frame,
                                      const ContentRecord& record) {
    TRY(parse_object_id(record.id));
    TRY(validate_content_record(record.title, record.body, record.record_type));
    // Structured weekly reviews belong to the review command.
    if (TRY(query_flag(connection, kWeeklyReview, record.id, frame.owner_id))) {
        return fail(StoreError::user("请从项目检查与周回顾页面编辑这份结构化回顾"));
    }
    if (record.expected_version) {
        TRY(run_statement(connection, kRecordUpdate, record.title, record.body, record.record_type,
                          frame.occurred_at, record.id, frame.owner_id, *record.expected_version));
        if (sqlite3_changes(connection.raw()) != 1) return fail(StoreError::state_conflict());
    } else {
        TRY(run_statement(connection, kRecordInsert, record.id, frame.owner_id, record.title,
                          record.body, record.record_type, frame.occurred_at, frame.occurred_at));
    }
    TRY(replace_record_links(connection, frame.owner_id, record.id, record.links));
    return record.id;
}
