#include "store/entities/entity_resolution.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/json_values.h"
#include "store/storage_log.h"

namespace {

using payload::Json;

constexpr const char* kSelectResolution = "SELECT payload FROM lan_entity_resolutions WHERE id=?";
constexpr const char* kDeleteLocalCopy = "DELETE FROM lan_entity_local WHERE id=?";
constexpr const char* kDeleteMirrorRow = "DELETE FROM lan_entities WHERE id=?";
constexpr const char* kSelectPayload =
    "SELECT payload FROM lan_entity_pending WHERE operation_id=?";
constexpr const char* kSelectBoundDevice = "SELECT device_id FROM lan_binding WHERE owner_id=?";
constexpr const char* kInsertResend =
    "INSERT INTO lan_entity_pending(operation_id,payload) VALUES(?,?)";
constexpr const char* kDeleteBlocked = "DELETE FROM lan_entity_pending WHERE operation_id=?";
constexpr const char* kInsertResolution =
    "INSERT INTO lan_entity_resolutions(id,payload) VALUES(?,?)";
constexpr const char* kInsertHistory =
    "INSERT INTO lan_entity_history(id,occurred_at,payload) VALUES(?,?,?)";

// The service copies are applied from this savepoint, so that a batch that fails on some of
// them can be run again without those.
constexpr const char* kSavepoint = "SAVEPOINT service_copies";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO service_copies";
constexpr const char* kReleaseSavepoint = "RELEASE service_copies";

tl::unexpected<StoreError> fail_with(std::string text) {
    return fail(StoreError::technical(std::move(text)));
}

// The request as stored and compared on a replay: compact, keys in byte order at every level.
std::string resolution_text(const EntityConflictDecision& request) {
    Json record = Json::object();
    record["decision"] = request.decision;
    record["merged"] = request.merged ? entity_values(*request.merged) : Json(nullptr);
    record["operationId"] = request.operation_id;
    record["token"] = request.token;
    return compact_json(record);
}

// The blocked operation's record in the conflict list as the database holds it now.
StoreResult<Json> current_conflict(Connection& connection, const std::string& operation_id) {
    Json conflicts = TRY(list_blocked_entity_operations(connection));
    for (Json& conflict : conflicts) {
        if (json_string_field(conflict, "operationId") == operation_id) return std::move(conflict);
    }
    return fail_with(kConflictGone);
}

StoreResult<std::vector<Entity>> entity_list(const Json& conflict, const std::string& member) {
    auto entities =
        payload::decode_value<std::vector<Entity>>(json_member_or_null(conflict, member));
    if (!entities) return fail_with(std::move(entities.error()));
    return std::move(*entities);
}

std::set<std::string> ids_of(const std::vector<Entity>& entities) {
    std::set<std::string> ids;
    for (const Entity& entity : entities) ids.insert(entity.id);
    return ids;
}

StoreResult<std::vector<Entity>> selected_entities(const EntityConflictDecision& request,
                                                   const std::vector<Entity>& local,
                                                   const std::vector<Entity>& remote) {
    if (request.decision == "remote") return remote;
    if (request.decision == "local") return local;
    if (request.decision != "merge") return fail_with(kUnknownDecision);
    if (!request.merged) return fail_with(kMergeMissing);
    if (ids_of(*request.merged) != ids_of(local)) return fail_with(kMergeChangesEntities);
    return *request.merged;
}

// The versions the service last acknowledged of the entities the blocked operation names, from
// the mirror: they stand for the service's copy when the refusal brought none (a later change
// of the service arrives with the next pull). Entities the service never acknowledged have none
// and keep their local content, to be sent again.
StoreResult<std::vector<Entity>> acknowledged_versions(Connection& connection,
                                                       const std::string& operation_id) {
    const auto payload = TRY(query_optional_text(connection, kSelectPayload, operation_id));
    if (!payload) return fail_with(kConflictGone);
    auto command = payload::decode_text<SyncCommand>(*payload);
    if (!command) return fail_with(std::move(command.error()));
    std::set<std::string> ids;
    for (const Change& change : command->changes) ids.insert(change.id);
    std::vector<Entity> acknowledged;
    for (auto& [id, entity] : TRY(load_lan_entities_of(connection, ids))) {
        if (entity.version > 0) acknowledged.push_back(std::move(entity));
    }
    return acknowledged;
}

// A record both sides created under different ids (a habit's check of one date, the settings)
// keeps the service's id and creation time: the chosen copy moves to it, and the local id's
// mirror rows go.
StoreResult<void> adopt_service_identities(Connection& connection,
                                           const std::vector<Entity>& remote,
                                           std::vector<Entity>& selected) {
    for (const Entity& duplicate : TRY(find_natural_duplicates(connection, remote))) {
        auto canonical = std::find_if(remote.begin(), remote.end(), [&](const Entity& entity) {
            return !entity.deleted && same_entity_key(entity, duplicate);
        });
        if (canonical == remote.end()) return fail_with(kCanonicalIdentityMissing);
        for (Entity& entity : selected) {
            if (entity.id != duplicate.id) continue;
            entity.id = canonical->id;
            entity.created_at = canonical->created_at;
        }
        TRY(run_statement(connection, kDeleteLocalCopy, duplicate.id));
        TRY(run_statement(connection, kDeleteMirrorRow, duplicate.id));
    }
    return {};
}

// Applies the service's copies that can be applied and answers them. An entity that fails the
// entity check, or that a failed batch names, is passed over: the batch runs again from the
// savepoint without it. A failure that names none of the batch's entities ends the resolution.
StoreResult<std::vector<Entity>> apply_service_copies(Connection& connection,
                                                      const std::vector<Entity>& remote,
                                                      std::string_view owner_id) {
    std::vector<Entity> applicable;
    for (const Entity& entity : remote) {
        if (validate_entity_record(entity)) applicable.push_back(entity);
    }
    TRY(connection.execute(kSavepoint));
    for (;;) {
        auto applied = apply_lan_batch(connection, applicable, owner_id);
        if (applied) break;
        const std::vector<std::string>& named = applied.error().entity_ids;
        const auto passed_over =
            std::remove_if(applicable.begin(), applicable.end(), [&](const Entity& entity) {
                return std::find(named.begin(), named.end(), entity.id) != named.end();
            });
        if (passed_over == applicable.end()) return fail_with(std::move(applied.error().text));
        applicable.erase(passed_over, applicable.end());
        TRY(connection.execute(kRollbackToSavepoint));
    }
    TRY(connection.execute(kReleaseSavepoint));
    return applicable;
}

// The chosen content applied on top of the service's copies, and the changes that send it with
// the service's versions as the expected ones.
StoreResult<std::vector<Change>> apply_selected(Connection& connection,
                                                const std::vector<Entity>& selected,
                                                const std::vector<Entity>& applied_remote,
                                                std::string_view owner_id) {
    const std::set<std::string> ids = ids_of(selected);
    const auto mirror = TRY(load_lan_entities_of(connection, ids, false));
    if (auto applied = apply_lan_batch(connection, selected, owner_id); !applied)
        return fail_with(std::move(applied.error().text));
    // The mirror keeps the versions the service acknowledged, whatever the batch wrote there: the
    // service's copies, else the rows held before. A chosen entity the service never
    // acknowledged keeps no mirror row, or its re-send would expect a version the service never
    // gave, and be refused again.
    const std::set<std::string> copied = ids_of(applied_remote);
    for (const Entity& entity : applied_remote) TRY(upsert_lan_entity(connection, entity));
    for (const Entity& entity : selected) {
        if (copied.contains(entity.id)) continue;
        if (auto before = mirror.find(entity.id); before != mirror.end()) {
            TRY(upsert_lan_entity(connection, before->second));
        } else {
            TRY(run_statement(connection, kDeleteMirrorRow, entity.id));
        }
    }
    const auto exported = TRY(export_lan_entities_of(connection, ids));
    std::vector<Change> changes;
    for (const Entity& entity : selected) {
        auto local = exported.find(entity.id);
        if (local == exported.end()) continue;
        auto base = mirror.find(entity.id);
        changes.push_back(change_from_entity(
            local->second, base == mirror.end() ? std::nullopt : std::optional(base->second)));
    }
    return changes;
}

StoreResult<std::string> sending_device_id(Connection& connection, const OpenDatabase& database) {
    auto statement = TRY(connection.prepare(kSelectBoundDevice));
    statement.bind_all(database.owner_id);
    if (!TRY(statement.step())) return database.device_id;
    return TRY(statement.text(0));
}

std::string history_text(const std::string& decision, const std::vector<Entity>& local,
                         const std::vector<Entity>& remote, const std::vector<Entity>& selected) {
    Json record = Json::object();
    record["decision"] = decision;
    record["kind"] = "resolve";
    record["local"] = entity_values(local);
    record["remote"] = entity_values(remote);
    record["selected"] = entity_values(selected);
    return compact_json(record);
}

// Everything after the replay check, on the open transaction.
StoreResult<void> settle_conflict(Connection& connection, OpenDatabase& database,
                                  const EntityConflictDecision& request,
                                  const std::string& resolution) {
    const Json conflict = TRY(current_conflict(connection, request.operation_id));
    if (json_string_field(conflict, "token") != request.token) return fail_with(kConflictChanged);
    auto remote = TRY(entity_list(conflict, "remote"));
    if (remote.empty()) remote = TRY(acknowledged_versions(connection, request.operation_id));
    const auto local = TRY(entity_list(conflict, "local"));
    auto selected = TRY(selected_entities(request, local, remote));
    TRY(adopt_service_identities(connection, remote, selected));

    const auto applied_remote = TRY(apply_service_copies(connection, remote, database.owner_id));
    TRY(set_entity_local_data(connection, ids_of(applied_remote)));
    if (request.decision != "remote") {
        auto changes = TRY(apply_selected(connection, selected, applied_remote, database.owner_id));
        // Without a change there is nothing to send: an empty operation would reach the other
        // devices as a batch without entities.
        if (!changes.empty()) {
            SyncCommand resend{request.resolution_id, TRY(sending_device_id(connection, database)),
                               std::move(changes)};
            TRY(run_statement(connection, kInsertResend, request.resolution_id,
                              payload::write_text(resend)));
        }
    }
    TRY(run_statement(connection, kDeleteBlocked, request.operation_id));
    TRY(run_statement(connection, kInsertResolution, request.resolution_id, resolution));
    return run_statement(connection, kInsertHistory, request.resolution_id,
                         format_log_time(current_time()),
                         history_text(request.decision, local, remote, selected));
}

}  // namespace

StoreResult<void> resolve_entity_conflict(OpenDatabase& database,
                                          const EntityConflictDecision& request) {
    if (!parse_uuid(request.resolution_id)) return fail_with(kInvalidResolutionId);
    const std::string resolution = resolution_text(request);
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    if (auto stored =
            TRY(query_optional_text(connection, kSelectResolution, request.resolution_id))) {
        if (*stored != resolution) return fail_with(kResolutionReused);
        return {};  // carried out before; the transaction is rolled back
    }
    TRY(settle_conflict(connection, database, request, resolution));
    return transaction.commit();
}
