#include "store/content/content_snapshot.h"

#include <sqlite3.h>

#include <span>
#include <string>

#include "payload/json_writer.h"
#include "payload/utf8.h"
#include "store/database.h"
#include "store/open_database.h"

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

std::size_t ContentSnapshot::text_size_hint() const {
    std::size_t size = 128;
    for (const auto* list : {&captures, &records, &tasks, &contexts, &events, &resolutions}) {
        size += payload::text_size(*list);
    }
    return size;
}

namespace {

// How one selected column is written into its row object.
enum class As : unsigned char {
    text,     // a JSON string, or null
    number,   // an integer
    boolean,  // 0/1 as false/true
    json,     // stored JSON (checked valid by the schema or built by json functions), as is
};

struct Column {
    std::string_view key;
    As as;
};

// Each query takes the owner as its only parameter and selects the columns of its list, in order.
struct ListQuery {
    std::string_view sql;
    std::span<const Column> columns;
};

constexpr Column kCaptureColumns[] = {{"id", As::text},
                                      {"rawText", As::text},
                                      {"state", As::text},
                                      {"version", As::number},
                                      {"createdAt", As::text},
                                      {"resolutionId", As::text},
                                      {"retainedOutputs", As::number}};
constexpr ListQuery kCaptures{
    "SELECT id,raw_text,state,version,created_at,resolution_id,retained_outputs FROM captures "
    "WHERE owner_id=?1 AND sync_deleted=0 ORDER BY created_at DESC,id",
    kCaptureColumns};

constexpr Column kRecordColumns[] = {{"id", As::text},
                                     {"title", As::text},
                                     {"body", As::text},
                                     {"recordType", As::text},
                                     {"weeklyReview", As::boolean},
                                     {"version", As::number},
                                     {"sourceCaptureId", As::text},
                                     {"updatedAt", As::text},
                                     {"links", As::json}};
constexpr ListQuery kRecords{
    "SELECT r.id,r.title,r.body,r.record_type,EXISTS(SELECT 1 FROM weekly_reviews w WHERE "
    "w.record_id=r.id),r.version,r.source_capture_id,r.updated_at,(SELECT "
    "json_group_array(json_object('targetType',l.target_type,'targetId',l.target_id)) FROM "
    "record_links l WHERE l.record_id=r.id) FROM records r WHERE r.owner_id=?1 AND "
    "r.deleted_at IS NULL ORDER BY r.updated_at DESC,r.id",
    kRecordColumns};

constexpr Column kTaskColumns[] = {{"id", As::text},        {"title", As::text},
                                   {"projectId", As::text}, {"status", As::text},
                                   {"version", As::number}, {"sourceCaptureId", As::text},
                                   {"leaf", As::number}};
constexpr ListQuery kTasks{
    "SELECT t.id,t.title,t.project_id,CASE WHEN t.waiting=1 THEN 'waiting' ELSE t.status END,"
    "t.version,t.source_capture_id,NOT EXISTS(SELECT 1 FROM tasks c WHERE "
    "c.owner_id=t.owner_id AND c.parent_task_id=t.id AND c.deleted_at IS NULL) FROM tasks t "
    "WHERE t.owner_id=?1 AND t.deleted_at IS NULL ORDER BY t.created_at,t.id",
    kTaskColumns};

constexpr Column kContextColumns[] = {
    {"projectId", As::text},   {"definitionOfDone", As::text},   {"blockerText", As::text},
    {"reviewDate", As::text},  {"nextActionTaskId", As::text},   {"lastContext", As::text},
    {"restartHint", As::text}, {"waitingNote", As::text},        {"updatedAt", As::text},
    {"version", As::number},   {"nextActionCleared", As::number}};
constexpr ListQuery kContexts{
    "SELECT c.project_id,c.definition_of_done,c.blocker_text,c.review_date,"
    "c.next_action_task_id,c.last_context,c.restart_hint,c.waiting_note,c.updated_at,c.version,"
    "c.next_action_cleared FROM project_context c JOIN projects p ON p.id=c.project_id WHERE "
    "p.owner_id=?1 AND p.deleted_at IS NULL",
    kContextColumns};

constexpr Column kEventColumns[] = {{"id", As::text},
                                    {"entityId", As::text},
                                    {"kind", As::text},
                                    {"occurredAt", As::text},
                                    {"payload", As::json}};
constexpr ListQuery kEvents{
    "SELECT id,entity_id,kind,occurred_at,payload FROM content_events WHERE owner_id=?1 ORDER "
    "BY rowid DESC",
    kEventColumns};

constexpr Column kResolutionColumns[] = {{"id", As::text},
                                         {"captureId", As::text},
                                         {"outputs", As::json},
                                         {"undoneAt", As::text},
                                         {"kept", As::number}};
constexpr ListQuery kResolutions{
    "SELECT r.id,r.capture_id,r.outputs,r.undone_at,r.kept FROM resolutions r JOIN captures c "
    "ON c.id=r.capture_id WHERE c.owner_id=?1 ORDER BY r.rowid DESC",
    kResolutionColumns};

// Writes the current row as one JSON object onto `writer`; false (with the row partly written)
// when a text of it is not valid UTF-8.
bool write_row(payload::JsonWriter& writer, sqlite3_stmt* row, std::span<const Column> columns) {
    writer.raw('{');
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int index = static_cast<int>(i);
        if (i > 0) writer.raw(',');
        writer.key(columns[i].key);
        if (sqlite3_column_type(row, index) == SQLITE_NULL) {
            writer.null();
            continue;
        }
        switch (columns[i].as) {
            case As::number:
                writer.integer(sqlite3_column_int64(row, index));
                break;
            case As::boolean:
                writer.boolean(sqlite3_column_int64(row, index) != 0);
                break;
            case As::text:
            case As::json: {
                const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(row, index));
                const std::string_view text(
                    data, static_cast<std::size_t>(sqlite3_column_bytes(row, index)));
                if (!payload::is_valid_utf8(text)) return false;
                if (columns[i].as == As::json) {
                    writer.raw(text);
                } else {
                    writer.string(text);
                }
                break;
            }
        }
    }
    writer.raw('}');
    return true;
}

// Each row is written into one scratch buffer that keeps its capacity, then copied out at its
// exact size: one allocation per row instead of one per growth step.
StoreResult<std::vector<payload::JsonText>> read_list(Connection& connection,
                                                      const ListQuery& query,
                                                      std::string_view owner_id) {
    auto select = TRY(connection.prepare(query.sql));
    select.bind_all(owner_id);
    std::vector<payload::JsonText> rows;
    payload::JsonWriter writer;
    while (TRY(select.step())) {
        writer.text().clear();
        rows.push_back(write_row(writer, select.raw(), query.columns)
                           ? payload::JsonText{writer.text()}
                           : payload::JsonText{});
    }
    return rows;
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
