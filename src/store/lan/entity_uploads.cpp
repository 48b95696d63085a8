#include "store/lan/entity_uploads.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_merge.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rebase.h"
#include "store/entities/entity_rows.h"
#include "store/json_values.h"
#include "store/lan/sync_rows.h"
#include "store/storage_log.h"

namespace {

constexpr const char* kSelectUnmirroredShadows =
    "SELECT s.id,s.version,s.raw_text,s.deleted FROM lan_shadow s WHERE NOT EXISTS(SELECT 1 "
    "FROM lan_entities e WHERE e.id=s.id)";
constexpr const char* kSelectCaptureCreatedAt = "SELECT created_at FROM captures WHERE id=?";
constexpr const char* kSelectAllPending = "SELECT payload FROM lan_entity_pending";
constexpr const char* kInsertPending =
    "INSERT INTO lan_entity_pending(operation_id,payload) VALUES(?,?)";
constexpr const char* kSelectSendable =
    "SELECT operation_id,payload FROM lan_entity_pending WHERE blocked=0 ORDER BY rowid LIMIT 10";
constexpr const char* kSettleCaptureEdit =
    "DELETE FROM lan_pending WHERE id=? AND json_extract(payload,'$.rawText')=? AND "
    "json_extract(payload,'$.deleted')=?";
constexpr const char* kDeletePending = "DELETE FROM lan_entity_pending WHERE operation_id=?";
constexpr const char* kInsertHistory =
    "INSERT OR IGNORE INTO lan_entity_history(id,occurred_at,payload) VALUES(?,?,?)";

// ---- preparing ----------------------------------------------------------------------------

// A capture the older capture-text sync holds as its shadow, as the mirror entity it stands for.
StoreResult<std::vector<Entity>> unmirrored_shadow_entities(Connection& connection) {
    std::vector<Entity> shadows;
    {
        auto statement = TRY(connection.prepare(kSelectUnmirroredShadows));
        while (TRY(statement.step())) {
            Entity entity;
            entity.id = TRY(statement.text(0));
            entity.kind = "capture";
            entity.version = TRY(statement.integer(1));
            entity.data = payload::Json{{"rawText", TRY(statement.text(2))}};
            entity.deleted = TRY(statement.boolean(3));
            entity.updated_at = kEpochText;
            shadows.push_back(std::move(entity));
        }
    }
    for (auto& entity : shadows) {
        auto statement = TRY(connection.prepare(kSelectCaptureCreatedAt));
        statement.bind_all(entity.id);
        entity.created_at = TRY(statement.step()) ? TRY(statement.text(0)) : kEpochText;
    }
    return shadows;
}

StoreResult<void> mirror_capture_shadows(Connection& connection) {
    for (const auto& entity : TRY(unmirrored_shadow_entities(connection)))
        TRY(upsert_lan_entity(connection, entity));
    return {};
}

StoreResult<std::vector<std::string>> payload_texts(Connection& connection, const char* sql) {
    auto statement = TRY(connection.prepare(sql));
    std::vector<std::string> texts;
    while (TRY(statement.step())) texts.push_back(TRY(statement.text(0)));
    return texts;
}

// The ids of the changes of every pending operation, blocked ones included.
StoreResult<std::set<std::string>> pending_entity_ids(Connection& connection) {
    auto commands =
        TRY(parse_pending_commands<SyncCommand>(TRY(payload_texts(connection, kSelectAllPending))));
    std::set<std::string> ids;
    for (auto& command : commands) collect_pending_change_ids(std::move(command.changes), ids);
    return ids;
}

// Whether the kept local form equals the entity's local form {kind, data, deleted} as a JSON
// value; compared member by member so that the entity's data is not copied for every entity of
// every pass.
bool same_local_form(const payload::Json& kept, const Entity& entity) {
    if (!kept.is_object() || kept.size() != 3) return false;
    const auto kind = kept.find("kind");
    const auto data = kept.find("data");
    const auto deleted = kept.find("deleted");
    return kind != kept.end() && kind->is_string() &&
           kind->get_ref<const std::string&>() == entity.kind && data != kept.end() &&
           payload::json_value_eq(*data, entity.data) && deleted != kept.end() &&
           deleted->is_boolean() && deleted->get<bool>() == entity.deleted;
}

// The ids of the exported entities out of step with their kept local forms, in id order.
std::vector<std::string> entities_out_of_step(const std::map<std::string, Entity>& exported,
                                              const std::map<std::string, payload::Json>& kept,
                                              const std::set<std::string>& pending) {
    std::vector<std::string> changed;
    for (const auto& [id, entity] : exported) {
        if (pending.contains(id)) continue;
        if (auto form = kept.find(id); form != kept.end() && same_local_form(form->second, entity))
            continue;
        changed.push_back(id);
    }
    return changed;
}

// The new operation of this device, each change taken from the export and based on the mirror
// entity of its id (both are spent here). The mirror rows of the changed ids are read only now:
// an idle pass, the common one, has no use for them, and in the same transaction they already
// hold the capture entities mirrored at the start.
StoreResult<SyncCommand> record_operation(Connection& connection, std::string_view device_id,
                                          const std::vector<std::string>& changed,
                                          std::map<std::string, Entity>& exported) {
    if (changed.size() > kMaxChangesPerOperation)
        return fail(StoreError::technical(kTooManyChanges));
    auto mirror = TRY(load_lan_entities_of(connection, {changed.begin(), changed.end()}));
    SyncCommand command;
    command.operation_id = new_uuid_v4();
    command.device_id = device_id;
    command.changes.reserve(changed.size());
    for (const auto& id : changed) {
        auto base = mirror.find(id);
        command.changes.push_back(change_from_entity(
            std::move(exported.at(id)),
            base == mirror.end() ? std::nullopt : std::optional(std::move(base->second))));
    }
    TRY(run_statement(connection, kInsertPending, command.operation_id,
                      payload::write_text(command)));
    return command;
}

// The ten oldest sendable operations. The one just recorded is taken as built: reading its text
// back gives the same record, and for a large first operation that read is most of the step.
StoreResult<std::vector<SyncCommand>> sendable_operations(Connection& connection,
                                                          std::optional<SyncCommand> recorded) {
    auto statement = TRY(connection.prepare(kSelectSendable));
    std::vector<SyncCommand> batch;
    while (TRY(statement.step())) {
        if (recorded && TRY(statement.text(0)) == recorded->operation_id) {
            batch.push_back(std::move(*recorded));
            recorded.reset();
            continue;
        }
        auto read = TRY(parse_pending_commands<SyncCommand>({TRY(statement.text(1))}));
        batch.push_back(std::move(read.front()));
    }
    return batch;
}

// ---- settling a receipt ------------------------------------------------------------------

// Every change of the operation is answered by exactly one receipt entity of its id and kind.
bool receipt_matches(const SyncCommand& command, const EntityReceipt& receipt) {
    if (receipt.entities.size() != command.changes.size()) return false;
    std::vector<std::pair<std::string_view, std::string_view>> sent;
    std::vector<std::pair<std::string_view, std::string_view>> answered;
    for (const auto& change : command.changes) sent.emplace_back(change.id, change.kind);
    for (const auto& entity : receipt.entities) answered.emplace_back(entity.id, entity.kind);
    std::sort(sent.begin(), sent.end());
    std::sort(answered.begin(), answered.end());
    return sent == answered;
}

const Change& first_change_of(const SyncCommand& command, const std::string& id) {
    return *std::find_if(command.changes.begin(), command.changes.end(),
                         [&](const Change& change) { return change.id == id; });
}

// Each accepted entity with the local edits made since the operation was recorded on top: its
// data merged leniently from what was sent, what the rows hold now and what was accepted, and
// the rows' deletion when it moved since.
StoreResult<std::vector<Entity>> kept_local_edits(Connection& connection,
                                                  const SyncCommand& command,
                                                  const EntityReceipt& receipt) {
    const auto exported = TRY(export_lan_entities(connection));
    std::vector<Entity> edits;
    edits.reserve(receipt.entities.size());
    for (const auto& accepted : receipt.entities) {
        TRY(validate_entity_record(accepted));
        const Change& sent = first_change_of(command, accepted.id);
        Entity edit = clone_entity_record(accepted);
        if (auto local = exported.find(accepted.id); local != exported.end()) {
            edit.data = TRY(merge_entity_fields(sent.data, local->second.data, accepted.data,
                                                /*strict=*/false));
            if (local->second.deleted != sent.deleted) edit.deleted = local->second.deleted;
        }
        edits.push_back(std::move(edit));
    }
    return edits;
}

StoreResult<void> apply_batch(Connection& connection, const std::vector<Entity>& entities,
                              std::string_view owner_id) {
    if (auto applied = apply_lan_batch(connection, entities, owner_id); !applied)
        return store_failure(std::move(applied.error().text));
    return {};
}

// The capture-text edits that carry exactly an accepted capture's text and deletion are done.
StoreResult<void> settle_capture_edits(Connection& connection,
                                       const std::vector<Entity>& accepted) {
    for (const auto& entity : accepted) {
        if (entity.kind != "capture") continue;
        TRY(run_statement(connection, kSettleCaptureEdit, entity.id,
                          json_string_field(entity.data, "rawText"),
                          static_cast<std::int64_t>(entity.deleted ? 1 : 0)));
    }
    return {};
}

std::string upload_history(const SyncCommand& command, const EntityReceipt& receipt) {
    payload::Json record = payload::Json::object();
    record["command"] = payload::to_value(command);
    record["entities"] = entity_values(receipt.entities);
    record["kind"] = "upload";
    return compact_json(record);
}

StoreResult<void> write_receipt(Connection& connection, std::string_view owner_id,
                                const SyncCommand& command, const EntityReceipt& receipt) {
    const auto edits = TRY(kept_local_edits(connection, command, receipt));
    TRY(apply_batch(connection, receipt.entities, owner_id));
    std::set<std::string> ids;
    for (const auto& entity : receipt.entities) ids.insert(entity.id);
    TRY(set_entity_local_data(connection, ids));
    TRY(apply_batch(connection, edits, owner_id));
    for (const auto& entity : receipt.entities) TRY(upsert_lan_entity(connection, entity));
    TRY(settle_capture_edits(connection, receipt.entities));
    TRY(run_statement(connection, kDeletePending, command.operation_id));
    return run_statement(connection, kInsertHistory, command.operation_id,
                         format_log_time(current_time()), upload_history(command, receipt));
}

}  // namespace

StoreResult<std::vector<SyncCommand>> prepare_entity_operations(OpenDatabase& database,
                                                                std::string_view device_id) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    TRY(mirror_capture_shadows(connection));
    const auto kept = TRY(load_entity_local_data(connection));
    auto exported = TRY(export_lan_entities(connection));
    const auto pending = TRY(pending_entity_ids(connection));
    const auto changed = entities_out_of_step(exported, kept, pending);
    std::optional<SyncCommand> recorded;
    if (!changed.empty())
        recorded = TRY(record_operation(connection, device_id, changed, exported));
    auto sendable = TRY(sendable_operations(connection, std::move(recorded)));
    TRY(transaction.commit());
    return sendable;
}

StoreResult<void> apply_upload_receipt(OpenDatabase& database, const SyncCommand& command,
                                       const EntityReceipt& receipt, std::string_view generation) {
    if (receipt.generation != generation)
        return fail(StoreError::technical(kReceiptGenerationChanged));
    if (!receipt_matches(command, receipt)) return fail(StoreError::technical(kReceiptMismatch));
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    TRY(write_receipt(connection, database.owner_id, command, receipt));
    return transaction.commit();
}

StoreResult<void> block_refused_operation(OpenDatabase& database, std::string_view operation_id,
                                          const std::optional<std::string>& service_copy,
                                          std::string_view message) {
    auto connection = TRY(database.pool->acquire());
    return block_pending_operation(connection, operation_id, service_copy, message);
}
