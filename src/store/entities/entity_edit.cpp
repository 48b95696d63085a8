#include "store/entities/entity_edit.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
#include "store/json_values.h"
#include "store/storage_log.h"

namespace {

constexpr const char* kRecordedPayload = "SELECT payload FROM lan_entity_history WHERE id=?";
constexpr const char* kInsertHistory =
    "INSERT INTO lan_entity_history(id,occurred_at,payload) VALUES(?,?,?)";
constexpr const char* kMarkUnacknowledged = "UPDATE lan_entities SET version=0 WHERE id=?";
// upsert_lan_entity refuses version 0, so a row the service has not seen yet is written back
// directly.
constexpr const char* kRestoreUnacknowledged =
    "UPDATE lan_entities SET kind=?,version=?,data=?,deleted=?,created_at=?,updated_at=? "
    "WHERE id=?";

// The page edits only these kinds; every other catalogue row stays the sync side's.
bool is_editable_kind(std::string_view kind) {
    return kind == "strategy" || kind == "decision" || kind == "focus";
}

// The identity of the request, compared byte for byte on a repeat: both entities as value trees,
// so that every object's members stand in byte order of their names.
std::string edit_payload(const Entity& entity, const std::optional<Entity>& expected) {
    payload::Json request = payload::Json::object();
    request["entity"] = payload::to_value(entity);
    request["expected"] = expected ? payload::to_value(*expected) : payload::Json();
    return compact_json(request);
}

// The caller must have seen the current local form (or no entity at all for a new one), and an
// existing entity keeps its kind and creation time.
StoreResult<void> check_against_export(const std::map<std::string, Entity>& exported,
                                       const Entity& entity,
                                       const std::optional<Entity>& expected) {
    auto found = exported.find(entity.id);
    if (found == exported.end()) {
        if (expected) return fail(StoreError::technical(kEditContentChanged));
        return {};
    }
    const Entity& current = found->second;
    if (!expected ||
        !payload::json_value_eq(entity_record_json(*expected), entity_record_json(current)))
        return fail(StoreError::technical(kEditContentChanged));
    if (current.kind != entity.kind || current.created_at != entity.created_at)
        return fail(StoreError::technical(kEditIdentityFixed));
    return {};
}

// Puts the mirror row back as the service last confirmed it (the batch has just overwritten it
// with the edit), or marks a new entity's row as not yet seen by the service.
StoreResult<void> settle_mirror_row(Connection& connection,
                                    const std::map<std::string, Entity>& stored,
                                    const std::string& id) {
    auto found = stored.find(id);
    if (found == stored.end()) return run_statement(connection, kMarkUnacknowledged, id);
    const Entity& before = found->second;
    if (before.version != 0) return upsert_lan_entity(connection, before);
    return run_statement(connection, kRestoreUnacknowledged, before.kind, before.version,
                         compact_json(before.data), before.deleted, before.created_at,
                         before.updated_at, before.id);
}

}  // namespace

StoreResult<void> edit_lan_entity(OpenDatabase& database, std::string_view operation_id,
                                  const Entity& entity, const std::optional<Entity>& expected) {
    if (!parse_uuid(operation_id)) return fail(StoreError::technical(kInvalidEditOperationId));
    TRY(validate_entity_record(entity));
    if (!is_editable_kind(entity.kind)) return fail(StoreError::technical(kEntityKindNotEditable));
    const std::string payload = edit_payload(entity, expected);

    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    // A repeat is answered before any check of the content: it succeeds however the entity has
    // changed since. Leaving without a commit rolls back the empty transaction.
    if (auto recorded = TRY(query_optional_text(connection, kRecordedPayload, operation_id))) {
        if (*recorded != payload) return fail(StoreError::technical(kEditOperationReused));
        return {};
    }
    // Only the edited id is read: the keyed export and mirror read give exactly what the whole
    // ones hold for it.
    const std::set<std::string> ids{entity.id};
    const auto exported = TRY(export_lan_entities_of(connection, ids));
    TRY(check_against_export(exported, entity, expected));
    // Read before the batch writes the edit over the entity's mirror row.
    const auto stored = TRY(load_lan_entities_of(connection, ids, false));
    if (auto applied = apply_lan_batch(connection, std::vector<Entity>{entity}, database.owner_id);
        !applied)
        return fail(StoreError::technical(std::move(applied.error().text)));
    TRY(settle_mirror_row(connection, stored, entity.id));
    TRY(run_statement(connection, kInsertHistory, operation_id, format_log_time(current_time()),
                      payload));
    return transaction.commit();
}
