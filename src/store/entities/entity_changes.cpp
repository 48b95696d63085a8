#include "store/entities/entity_changes.h"

#include <map>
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

StoreResult<payload::Json> blocked_record(const BlockedRow& row,
                                          const std::map<std::string, Entity>& exported) {
    auto command = payload::decode_text<SyncCommand>(row.payload);
    if (!command) return store_failure(std::move(command.error()));
    std::vector<Entity> remote;
    if (row.remote) {
        auto read = payload::decode_text<std::vector<Entity>>(*row.remote);
        if (!read) return store_failure(std::move(read.error()));
        remote = std::move(*read);
    }
    std::set<std::string> ids;
    for (const auto& change : command->changes) ids.insert(change.id);
    for (const auto& entity : remote) ids.insert(entity.id);
    std::vector<Entity> local;
    for (const auto& id : ids) {
        if (auto found = exported.find(id); found != exported.end()) local.push_back(found->second);
    }
    payload::Json token = payload::Json::object();
    token["local"] = entity_values(local);
    token["remote"] = entity_values(remote);
    payload::Json record = payload::Json::object();
    record["token"] = compact_json(token);
    record["local"] = std::move(token["local"]);
    record["remote"] = std::move(token["remote"]);
    record["operationId"] = row.operation_id;
    record["message"] = row.message;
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

StoreResult<payload::Json> list_blocked_entity_operations(Connection& connection) {
    // An idle workspace has no blocked row: answer without the export, which the page's
    // conflict poll would otherwise run every few seconds.
    auto rows = TRY(read_blocked_rows(connection));
    if (rows.empty()) return payload::Json::array();
    auto exported = TRY(export_lan_entities(connection));
    payload::Json records = payload::Json::array();
    for (const auto& row : rows) records.push_back(TRY(blocked_record(row, exported)));
    return records;
}

StoreResult<payload::Json> read_entity_conflicts(OpenDatabase& database) {
    return in_read_transaction(*database.pool, list_blocked_entity_operations);
}
