#include "store/content/content_snapshot.h"

#include <string>

#include "store/database.h"
#include "store/open_database.h"
#include "store/row_texts.h"

using payload::field;

const payload::RecordDesc& ContentSnapshot::record_desc() {
    using R = ContentSnapshot;
    static const payload::FieldDesc fields[] = {
        field<&R::captures>("captures"), field<&R::records>("records"),
        field<&R::tasks>("tasks"),       field<&R::contexts>("contexts"),
        field<&R::events>("events"),     field<&R::resolutions>("resolutions"),
    };
    static const auto desc = payload::closed_record("ContentSnapshot", fields);
    return desc;
}

namespace {

// Each query takes the owner as its only parameter and answers one JSON object text per row.
constexpr std::string_view kCaptures =
    "SELECT json_object('id',id,'rawText',raw_text,'state',state,'version',version,'createdAt',"
    "created_at,'resolutionId',resolution_id,'retainedOutputs',retained_outputs) FROM captures "
    "WHERE owner_id=?1 AND sync_deleted=0 ORDER BY created_at DESC,id";
constexpr std::string_view kRecords =
    "SELECT json_object('id',r.id,'title',r.title,'body',r.body,'recordType',r.record_type,"
    "'weeklyReview',json(CASE WHEN EXISTS(SELECT 1 FROM weekly_reviews w WHERE "
    "w.record_id=r.id) THEN 'true' ELSE 'false' END),'version',r.version,'sourceCaptureId',"
    "r.source_capture_id,'updatedAt',r.updated_at,'links',json((SELECT "
    "json_group_array(json_object('targetType',l.target_type,'targetId',l.target_id)) FROM "
    "record_links l WHERE l.record_id=r.id))) FROM records r WHERE r.owner_id=?1 AND "
    "r.deleted_at IS NULL ORDER BY r.updated_at DESC,r.id";
constexpr std::string_view kTasks =
    "SELECT json_object('id',t.id,'title',t.title,'projectId',t.project_id,'status',CASE WHEN "
    "t.waiting=1 THEN 'waiting' ELSE t.status END,'version',t.version,'sourceCaptureId',"
    "t.source_capture_id,'leaf',NOT EXISTS(SELECT 1 FROM tasks c WHERE c.owner_id=t.owner_id AND "
    "c.parent_task_id=t.id AND c.deleted_at IS NULL)) FROM tasks t WHERE t.owner_id=?1 AND "
    "t.deleted_at IS NULL ORDER BY t.created_at,t.id";
constexpr std::string_view kContexts =
    "SELECT json_object('projectId',c.project_id,'definitionOfDone',c.definition_of_done,"
    "'blockerText',c.blocker_text,'reviewDate',c.review_date,'nextActionTaskId',"
    "c.next_action_task_id,'lastContext',c.last_context,'restartHint',c.restart_hint,"
    "'waitingNote',c.waiting_note,'updatedAt',c.updated_at,'version',c.version,"
    "'nextActionCleared',c.next_action_cleared) FROM project_context c JOIN projects p ON "
    "p.id=c.project_id WHERE p.owner_id=?1 AND p.deleted_at IS NULL";
constexpr std::string_view kEvents =
    "SELECT json_object('id',id,'entityId',entity_id,'kind',kind,'occurredAt',occurred_at,"
    "'payload',json(payload)) FROM content_events WHERE owner_id=?1 ORDER BY rowid DESC";
constexpr std::string_view kResolutions =
    "SELECT json_object('id',r.id,'captureId',r.capture_id,'outputs',json(r.outputs),'undoneAt',"
    "r.undone_at,'kept',r.kept) FROM resolutions r JOIN captures c ON c.id=r.capture_id WHERE "
    "c.owner_id=?1 ORDER BY r.rowid DESC";

StoreResult<std::vector<nlohmann::json>> read_list(Connection& connection, std::string_view sql,
                                                   std::string_view owner_id) {
    auto select = TRY(connection.prepare(sql));
    select.bind_all(owner_id);
    std::vector<std::string> texts;
    while (TRY(select.step())) texts.push_back(TRY(select.text(0)));
    return parse_row_texts_or_null(std::move(texts));
}

StoreResult<ContentSnapshot> read_in(Connection& connection, std::string_view owner_id) {
    ContentSnapshot snapshot;
    snapshot.captures = TRY(read_list(connection, kCaptures, owner_id));
    snapshot.records = TRY(read_list(connection, kRecords, owner_id));
    snapshot.tasks = TRY(read_list(connection, kTasks, owner_id));
    snapshot.contexts = TRY(read_list(connection, kContexts, owner_id));
    snapshot.events = TRY(read_list(connection, kEvents, owner_id));
    snapshot.resolutions = TRY(read_list(connection, kResolutions, owner_id));
    return snapshot;
}

}  // namespace

StoreResult<ContentSnapshot> read_content_snapshot(OpenDatabase& database) {
    return in_transaction(*database.pool, [&](Connection& connection) {
        return read_in(connection, database.owner_id);
    });
}
