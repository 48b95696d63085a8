#include "store/entities/entity_changes.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "store/entities/entity_export.h"
#include "store/json_values.h"

namespace {

constexpr const char* kSelectBlocked =
    "SELECT operation_id,payload,remote,message FROM lan_entity_pending WHERE blocked=1 "
    "ORDER BY rowid";

struct BlockedRow {
    std::string operation_id;
    std::string payload;
    std::optional<std::string> remote;
    std::string message;
};

StoreResult<std::vector<BlockedRow>> read_blocked_rows(Connection& connection) {
    auto statement = TRY(connection.prepare(kSelectBlocked));
    std::vector<BlockedRow> rows;
    while (TRY(statement.step())) {
        BlockedRow row;
        row.operation_id = TRY(statement.text(0));
        row.payload = TRY(statement.text(1));
        row.remote = TRY(statement.optional_text(2));
        row.message = TRY(statement.text(3));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A blocked row read: its operation's changes, the service copies it carries, and the ids of
// the entities both name.
struct BlockedOperation {
    const BlockedRow* row = nullptr;
    std::vector<Entity> remote;
    std::set<std::string> ids;
};

StoreResult<BlockedOperation> decode_blocked(const BlockedRow& row) {
    auto command = payload::decode_text<SyncCommand>(row.payload);
    if (!command) return store_failure(std::move(command.error()));
    BlockedOperation operation;
    operation.row = &row;
    if (row.remote) {
        auto read = payload::decode_text<std::vector<Entity>>(*row.remote);
        if (!read) return store_failure(std::move(read.error()));
        operation.remote = std::move(*read);
    }
    for (const auto& change : command->changes) operation.ids.insert(change.id);
    for (const auto& entity : operation.remote) operation.ids.insert(entity.id);
    return operation;
}

payload::Json blocked_record(const BlockedOperation& operation,
                             const std::map<std::string, Entity>& exported) {
    std::vector<Entity> local;
    for (const auto& id : operation.ids) {
        if (auto found = exported.find(id); found != exported.end()) local.push_back(found->second);
    }
    payload::Json token = payload::Json::object();
    token["local"] = entity_values(local);
    token["remote"] = entity_values(operation.remote);
    payload::Json record = payload::Json::object();
    record["token"] = compact_json(token);
    record["local"] = std::move(token["local"]);
    record["remote"] = std::move(token["remote"]);
    record["operationId"] = operation.row->operation_id;
    record["message"] = operation.row->message;
    return record;
}

}  // namespace

payload::Json entity_values(const std::vector<Entity>& entities) {
    payload::Json values = payload::Json::array();
    for (const auto& entity : entities) values.push_back(payload::to_value(entity));
    return values;
}

Change change_from_entity(Entity entity, std::optional<Entity> base) {
    Change change;
    change.id = std::move(entity.id);
    change.kind = std::move(entity.kind);
    change.data = std::move(entity.data);
    change.deleted = entity.deleted;
    change.created_at = base ? std::move(base->created_at) : std::move(entity.created_at);
    if (base) {
        change.base_data = std::move(base->data);
        if (base->version > 0) change.expected_version = base->version;
    }
    return change;
}

namespace {

// The records of the blocked rows `rows`, read on `connection`.
StoreResult<payload::Json> blocked_records(Connection& connection,
                                           const std::vector<BlockedRow>& rows) {
    // Only the entities the operations name are exported, so that one blocked operation does not
    // cost a whole-workspace export per poll.
    std::vector<BlockedOperation> operations;
    std::set<std::string> named;
    for (const auto& row : rows) {
        operations.push_back(TRY(decode_blocked(row)));
        named.insert(operations.back().ids.begin(), operations.back().ids.end());
    }
    const auto exported = TRY(export_lan_entities_of(connection, named));
    payload::Json records = payload::Json::array();
    for (const auto& operation : operations) records.push_back(blocked_record(operation, exported));
    return records;
}

// The last list the conflict poll built and the content it was built from. The list is made
// from the main database's rows alone, so an equal content mark means an equal list: the poll
// answers it again without exporting while nothing was committed (any write, by this process or
// another, and any reconnect, gives another mark).
struct LastConflicts {
    std::mutex mutex;
    std::optional<ContentMark> mark;
    std::string text;
};

LastConflicts& last_conflicts() {
    static LastConflicts last;
    return last;
}

StoreResult<std::string> list_conflicts_once_per_content(Connection& connection) {
    auto rows = TRY(read_blocked_rows(connection));
    if (rows.empty()) return std::string("[]");
    const ContentMark mark = TRY(connection.content_mark());
    LastConflicts& last = last_conflicts();
    std::lock_guard lock(last.mutex);
    if (last.mark == mark) return last.text;
    std::string text = compact_json(TRY(blocked_records(connection, rows)));
    last.mark = mark;
    last.text = text;
    return text;
}

}  // namespace

StoreResult<payload::Json> list_blocked_entity_operations(Connection& connection) {
    // An idle workspace has no blocked row: answer without the export, which the page's
    // conflict poll would otherwise run every few seconds.
    auto rows = TRY(read_blocked_rows(connection));
    if (rows.empty()) return payload::Json::array();
    return blocked_records(connection, rows);
}

StoreResult<std::string> read_entity_conflicts(OpenDatabase& database) {
    return in_read_transaction(*database.pool, list_conflicts_once_per_content);
}
