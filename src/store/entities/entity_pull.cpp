#include "store/entities/entity_pull.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "payload/json_writer.h"
#include "payload/payload.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rebase.h"
#include "store/entities/entity_sync_state.h"
#include "store/json_values.h"
#include "store/storage_log.h"

namespace {

constexpr const char* kSavepoint = "SAVEPOINT pulled_batch";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO pulled_batch";
constexpr const char* kReleaseSavepoint = "RELEASE pulled_batch";
constexpr const char* kSelectPending =
    "SELECT operation_id,payload,blocked,remote FROM lan_entity_pending";
constexpr const char* kStoreCursor =
    "UPDATE lan_entity_state SET cursor=?,last_success=? WHERE singleton=1";

using EntityMap = std::map<std::string, Entity>;

bool continues(std::int64_t cursor, const Batch& batch) {
    return cursor < std::numeric_limits<std::int64_t>::max() && batch.cursor == cursor + 1 &&
           !batch.entities.empty();
}

// What a parked batch is kept with. The mirror and the export are those the batch was read
// against; a batch refused by its entity check has read neither, and they are read when the new
// operation needs them.
struct Parking {
    const Batch& batch;
    std::vector<const Entity*> newer = {};
    std::vector<Entity> duplicates = {};
    std::optional<EntityMap> mirror = {};
    std::optional<EntityMap> exported = {};
    std::string message = {};
};

struct PendingRow {
    std::string operation_id;
    std::string payload;
    bool blocked = false;
    std::optional<std::string> remote;
};

StoreResult<std::vector<PendingRow>> read_pending_rows(Connection& connection) {
    auto statement = TRY(connection.prepare(kSelectPending));
    std::vector<PendingRow> rows;
    while (TRY(statement.step())) {
        rows.push_back(PendingRow{TRY(statement.text(0)), TRY(statement.text(1)),
                                  TRY(statement.boolean(2)), TRY(statement.optional_text(3))});
    }
    return rows;
}

// The service copies a blocked row keeps: its stored ones in their order, each replaced by the
// batch's entity of its id unless that is older, then the batch's other entities in batch order.
// An earlier conflict's service versions stay in the conflict so that a later decision for the
// service's side still applies them.
StoreResult<std::vector<Entity>> merged_remote(const PendingRow& row, const Batch& batch) {
    std::vector<Entity> remote;
    if (row.remote) {
        auto stored = payload::decode_text<std::vector<Entity>>(*row.remote);
        if (!stored) return store_failure(std::move(stored.error()));
        remote = std::move(*stored);
    }
    for (const Entity& entity : batch.entities) {
        auto same = std::find_if(remote.begin(), remote.end(),
                                 [&](const Entity& kept) { return kept.id == entity.id; });
        if (same == remote.end()) {
            remote.push_back(entity);
        } else if (entity.version >= same->version) {
            *same = entity;
        }
    }
    return remote;
}

bool touches(const SyncCommand& command, const std::set<std::string>& ids) {
    return std::any_of(command.changes.begin(), command.changes.end(),
                       [&](const Change& change) { return ids.contains(change.id); });
}

// Blocks every pending operation that touches a newer entity; without one, records the local
// side as one new blocked operation.
StoreResult<void> park_batch(Connection& connection, Parking& parking, std::string_view device_id) {
    std::set<std::string> ids;
    for (const Entity* entity : parking.newer) ids.insert(entity->id);
    const std::string batch_remote = payload::write_text(parking.batch.entities);
    bool blocked_any = false;
    for (const auto& row : TRY(read_pending_rows(connection))) {
        auto command = payload::decode_text<SyncCommand>(row.payload);
        if (!command) return store_failure(std::move(command.error()));
        if (!touches(*command, ids)) continue;
        const std::optional<std::string> remote =
            row.blocked ? payload::write_text(TRY(merged_remote(row, parking.batch)))
                        : batch_remote;
        TRY(block_pending_operation(connection, row.operation_id, remote, parking.message));
        blocked_any = true;
    }
    if (blocked_any) return {};
    std::set<std::string> duplicate_ids;
    for (const Entity& duplicate : parking.duplicates) duplicate_ids.insert(duplicate.id);
    if (!parking.mirror) parking.mirror = TRY(load_lan_entities_of(connection, ids));
    if (!duplicate_ids.empty())
        parking.mirror->merge(TRY(load_lan_entities_of(connection, duplicate_ids)));
    if (!parking.exported) parking.exported = TRY(export_lan_entities_of(connection, ids));
    auto base_of = [&](const std::string& id) -> std::optional<Entity> {
        auto found = parking.mirror->find(id);
        if (found == parking.mirror->end()) return std::nullopt;
        return found->second;
    };
    std::vector<Change> changes;
    for (const Entity* entity : parking.newer) {
        auto local = parking.exported->find(entity->id);
        if (local != parking.exported->end())
            changes.push_back(change_from_entity(local->second, base_of(entity->id)));
    }
    for (const Entity& duplicate : parking.duplicates)
        changes.push_back(change_from_entity(duplicate, base_of(duplicate.id)));
    return insert_blocked_operation(connection, device_id, std::move(changes),
                                    parking.batch.entities, parking.message);
}

// The batch's entities that the mirror lacks or holds at a lower version, in batch order.
std::vector<const Entity*> newer_entities(const Batch& batch, const EntityMap& mirror) {
    std::vector<const Entity*> newer;
    for (const Entity& entity : batch.entities) {
        auto mirrored = mirror.find(entity.id);
        if (mirrored == mirror.end() || entity.version > mirrored->second.version)
            newer.push_back(&entity);
    }
    return newer;
}

// Brings in one batch that continues the cursor, inside the savepoint taken before its entity
// check: parked on a collision, or on a failed check or application after going back to the
// savepoint; applied otherwise.
// `texts` are the data texts of the batch's entities.
StoreResult<bool> bring_in_batch(Connection& connection, const Batch& batch,
                                 const EntityDataTexts& texts, std::string_view owner_id,
                                 std::string_view device_id) {
    TRY(connection.execute(kSavepoint));
    auto park_after_failure = [&](Parking parking) -> StoreResult<bool> {
        TRY(connection.execute(kRollbackToSavepoint));
        TRY(park_batch(connection, parking, device_id));
        TRY(connection.execute(kReleaseSavepoint));
        return true;
    };
    for (const Entity& entity : batch.entities) {
        if (auto checked = validate_entity_record(entity); !checked) {
            Parking parking{.batch = batch, .message = checked.error().text()};
            for (const Entity& each : batch.entities) parking.newer.push_back(&each);
            return park_after_failure(std::move(parking));
        }
    }
    // Everything below concerns the batch's ids only, so the mirror, the kept forms and the
    // export are read for those ids alone.
    std::set<std::string> batch_ids;
    for (const Entity& entity : batch.entities) batch_ids.insert(entity.id);
    EntityMap mirror = TRY(load_lan_entities_of(connection, batch_ids));
    std::vector<const Entity*> newer = newer_entities(batch, mirror);
    std::set<std::string> newer_ids;
    for (const Entity* entity : newer) newer_ids.insert(entity->id);
    const auto kept = TRY(load_entity_local_data_of(connection, newer_ids));
    // Without a newer entity no step below looks at the native forms.
    EntityMap exported =
        newer.empty() ? EntityMap{} : TRY(export_lan_entities_of(connection, newer_ids));
    std::vector<Entity> duplicates = TRY(find_natural_duplicates(connection, newer));

    bool conflict = !duplicates.empty();
    // Without a native form there is no edit to keep: the entity's kept edit is its base, and
    // without a kept or mirror form that base is the service's entity itself. The vectors are
    // reserved whole, so the pointers into them stay valid.
    std::vector<Entity> rebased_bases;
    std::vector<const Entity*> base;
    std::vector<std::optional<Entity>> edits;
    rebased_bases.reserve(newer.size());
    base.reserve(newer.size());
    edits.reserve(newer.size());
    for (const Entity* entity : newer) {
        auto native = exported.find(entity->id);
        if (native == exported.end() && rebases_to_service(*entity, mirror, kept)) {
            base.push_back(entity);
            edits.emplace_back();
            continue;
        }
        RebasedEntity rebased = rebase_entity(*entity, mirror, kept);
        if (native == exported.end()) {
            edits.emplace_back();
        } else if (auto edited = keep_native_edits(rebased, native->second)) {
            edits.push_back(std::move(edited));
        } else {
            conflict = true;
            edits.emplace_back();
        }
        rebased_bases.push_back(std::move(rebased.base));
        base.push_back(&rebased_bases.back());
    }
    Parking parking{.batch = batch,
                    .newer = std::move(newer),
                    .duplicates = std::move(duplicates),
                    .mirror = std::move(mirror),
                    .exported = std::move(exported),
                    .message = kBothSidesChanged};
    if (conflict) {
        TRY(park_batch(connection, parking, device_id));
        TRY(connection.execute(kReleaseSavepoint));
        return true;
    }
    std::vector<const Entity*> kept_edits;
    for (std::size_t i = 0; i < base.size(); ++i)
        kept_edits.push_back(edits[i] ? &*edits[i] : base[i]);
    auto applied = apply_rebased_entities(connection, owner_id, base, kept_edits, parking.newer,
                                          nullptr, &texts);
    if (!applied) {
        // The reads above were taken before anything of the batch was written.
        parking.duplicates.clear();
        parking.message = applied.error().text;
        return park_after_failure(std::move(parking));
    }
    TRY(connection.execute(kReleaseSavepoint));
    return false;
}

// Starts an object member: `"key":`, after a comma unless it is the object's first.
void member(payload::JsonWriter& out, std::string_view key, bool first = false) {
    if (!first) out.raw(',');
    out.key(key);
}

// An entity as its value tree would be written: members in ascending key order. `data_text` is
// the compact text of its data.
void write_entity_value(payload::JsonWriter& out, const Entity& entity,
                        const std::string& data_text) {
    out.raw('{');
    member(out, "createdAt", true);
    out.string(entity.created_at);
    member(out, "data");
    out.raw(data_text);
    member(out, "deleted");
    out.boolean(entity.deleted);
    member(out, "id");
    out.string(entity.id);
    member(out, "kind");
    out.string(entity.kind);
    member(out, "updatedAt");
    out.string(entity.updated_at);
    member(out, "version");
    out.integer(entity.version);
    out.raw('}');
}

// The compact text of the batch's history record {conflict, deviceId, entities, kind}, written
// straight from the entities rather than through a value tree that copies their data.
std::string download_record(const Batch& batch, const EntityDataTexts& texts, bool conflict) {
    payload::JsonWriter out;
    // About the whole record at once: the entities' texts and their members' names and values.
    std::size_t size = 128 + batch.device_id.size();
    for (const Entity& entity : batch.entities) {
        size += texts.of(entity)->size() + entity.id.size() + entity.kind.size() +
                entity.created_at.size() + entity.updated_at.size() + 128;
    }
    out.text().reserve(size);
    out.raw('{');
    member(out, "conflict", true);
    out.boolean(conflict);
    member(out, "deviceId");
    out.string(batch.device_id);
    member(out, "entities");
    out.raw('[');
    for (std::size_t i = 0; i < batch.entities.size(); ++i) {
        if (i > 0) out.raw(',');
        write_entity_value(out, batch.entities[i], *texts.of(batch.entities[i]));
    }
    out.raw(']');
    member(out, "kind");
    out.string("download");
    out.raw('}');
    return out.take();
}

// Brings in consecutive batches of a checked page in one transaction and stores the cursor of
// the last (the page's own when there is none).
StoreResult<void> apply_pulled_batches(OpenDatabase& database, std::span<const Batch> batches,
                                       std::int64_t page_cursor, std::string_view device_id) {
    auto connection = TRY(database.pool->acquire());
    auto transaction = TRY(connection.begin());
    // Each batch application switches the triggers off, and every switch makes SQLite prepare
    // every cached statement again. Off once for the batches instead: their other writes go to
    // the sync tables, which have no triggers.
    auto suspended = TRY(TriggersSuspended::suspend(connection));
    std::int64_t cursor = TRY(stored_entity_cursor(connection));
    for (const Batch& batch : batches) {
        // Nothing else moves the cursor, but a transaction never trusts a read of another.
        if (!continues(cursor, batch)) return fail(StoreError::technical(kCursorNotContiguous));
        // Each entity's data is written once, for its history record and for its mirror row and
        // kept copy where those hold it as it came.
        const EntityDataTexts texts(batch.entities);
        const bool parked =
            TRY(bring_in_batch(connection, batch, texts, database.owner_id, device_id));
        TRY(record_entity_history_text(connection, batch.operation_id,
                                       format_log_time(current_time()),
                                       download_record(batch, texts, parked)));
        cursor = batch.cursor;
    }
    if (batches.empty()) cursor = page_cursor;
    TRY(run_statement(connection, kStoreCursor, cursor, format_log_time(current_time())));
    return transaction.commit();
}

}  // namespace

StoreResult<void> apply_pulled_changes(OpenDatabase& database, const PulledChanges& page,
                                       std::string_view device_id) {
    // The whole page is checked against the stored cursor before any of it is written.
    std::int64_t cursor = 0;
    {
        auto connection = TRY(database.pool->acquire());
        cursor = TRY(stored_entity_cursor(connection));
    }
    std::int64_t expected = cursor;
    for (const Batch& batch : page.changes) {
        if (!continues(expected, batch)) return fail(StoreError::technical(kCursorNotContiguous));
        expected = batch.cursor;
    }
    if (expected != page.cursor) return fail(StoreError::technical(kCursorInvalid));

    const std::span<const Batch> batches(page.changes);
    std::size_t next = 0;
    do {
        const std::size_t count = std::min(kPulledBatchesPerTransaction, batches.size() - next);
        TRY(apply_pulled_batches(database, batches.subspan(next, count), page.cursor, device_id));
        next += count;
    } while (next < batches.size());
    return {};
}
