#include "store/entities/recovery_snapshot.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_merge.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rebase.h"
#include "store/json_values.h"
#include "store/storage_log.h"

namespace {

using payload::Json;

constexpr const char* kSelectPending = "SELECT operation_id,payload FROM lan_entity_pending";
constexpr const char* kStoreState =
    "UPDATE lan_entity_state SET cursor=?,generation=?,last_success=? WHERE singleton=1";

// The three reads every step works from, taken before the recovery changes anything; the kept
// forms of the snapshot's captures carry the service's creation time.
struct LocalState {
    std::map<std::string, Entity> mirror;
    std::map<std::string, Json> kept;
    std::map<std::string, Entity> exported;
};

// One snapshot entity on its way to the native tables: the service's state merged with the kept
// local form, and that state with the local edits on top. Each is held only where it differs:
// an entity without kept, mirror or native form is applied as the service sent it, and a large
// snapshot is not copied twice more.
struct Planned {
    std::size_t index;
    std::optional<Entity> rebased = {};  // none: the service's entity itself
    std::optional<Entity> edited = {};   // none: the base as it is

    const Entity& base(const std::vector<Entity>& entities) const {
        return rebased ? *rebased : entities[index];
    }
    const Entity& with_edits(const std::vector<Entity>& entities) const {
        return edited ? *edited : base(entities);
    }
};

// Where the examination put the snapshot's entities, each by its position in the snapshot.
struct Examined {
    std::vector<Planned> planned;
    std::vector<std::size_t> conflicted;
    std::map<std::size_t, std::string> set_aside;  // with the text of its failure
    std::set<std::string> seen;
};

// A capture's creation time lives in its desktop columns too: its local forms are compared with
// the service's creation time there.
Json with_capture_created_at(const Entity& incoming, const Json& form) {
    return incoming.kind == "capture" ? set_capture_desktop_created_at(form, incoming.created_at)
                                      : json_value_clone(form);
}

// The kept local forms the snapshot's captures are merged through: each with the capture's
// creation time from the service.
std::map<std::string, Json> kept_forms_for(const std::vector<Entity>& entities,
                                           std::map<std::string, Json> kept,
                                           const std::map<std::string, Entity>& mirror) {
    for (const auto& incoming : entities) {
        if (incoming.kind != "capture") continue;
        auto found = kept.find(incoming.id);
        if (found != kept.end()) {
            found->second = with_capture_created_at(incoming, found->second);
        } else if (auto mirrored = mirror.find(incoming.id); mirrored != mirror.end()) {
            kept.emplace(incoming.id,
                         with_capture_created_at(incoming, entity_record_json(mirrored->second)));
        }
    }
    return kept;
}

// A capture the native row already holds as the service has it, apart from what the desktop
// alone keeps (its `desktop` member, the derived status or state, empty resolution members).
bool is_unchanged_capture(const Entity& incoming, const Entity& native) {
    return incoming.kind == "capture" && incoming.data.is_object() &&
           !incoming.data.contains("desktop") &&
           payload::json_value_eq(capture_entity_fields(native.data),
                                  capture_entity_fields(incoming.data)) &&
           native.deleted == incoming.deleted;
}

// Merges one snapshot entity with its kept local form and its native row. None when the local
// edits collide with the service's state.
std::optional<Planned> plan_entity(const Entity& incoming, std::size_t index,
                                   const LocalState& local) {
    auto native = local.exported.find(incoming.id);
    if (native == local.exported.end() && rebases_to_service(incoming, local.mirror, local.kept))
        return Planned{index};
    RebasedEntity rebased = rebase_entity(incoming, local.mirror, local.kept);
    Planned planned{index};
    if (native == local.exported.end()) {
        planned.rebased = std::move(rebased.base);
        return planned;
    }
    if (is_unchanged_capture(incoming, native->second)) {
        planned.edited =
            entity_with_form(rebased.base, rebased.merged_form, native->second.deleted);
        planned.rebased = std::move(rebased.base);
        return planned;
    }
    Entity native_used = native->second;
    native_used.data = json_value_clone(json_member_or_null(
        with_capture_created_at(incoming, entity_record_json(native->second)), "data"));
    auto with_edits = keep_native_edits(rebased, native_used);
    if (!with_edits) return std::nullopt;
    planned.edited = std::move(*with_edits);
    planned.rebased = std::move(rebased.base);
    return planned;
}

StoreResult<Examined> examine_snapshot(const std::vector<Entity>& entities, const LocalState& local,
                                       const NaturalRecords& natural) {
    Examined examined;
    for (std::size_t index = 0; index < entities.size(); ++index) {
        const Entity& incoming = entities[index];
        auto valid = validate_entity_record(incoming);
        if (!examined.seen.insert(incoming.id).second)
            return fail(StoreError::technical(kSnapshotDuplicate));
        if (!valid) {
            examined.set_aside.emplace(index, valid.error().text());
            continue;
        }
        if (!natural.duplicates_of(incoming).empty()) {
            examined.conflicted.push_back(index);
            continue;
        }
        auto planned = plan_entity(incoming, index, local);
        if (planned) {
            examined.planned.push_back(std::move(*planned));
        } else {
            examined.conflicted.push_back(index);
        }
    }
    return examined;
}

// Every pending operation, sent or blocked, kept as a history row of this recovery; then the
// queue is emptied.
StoreResult<void> retire_pending(Connection& connection, std::string_view generation,
                                 const std::string& now) {
    auto rows = TRY(connection.prepare(kSelectPending));
    std::vector<std::pair<std::string, std::string>> pending;
    while (TRY(rows.step())) pending.emplace_back(TRY(rows.text(0)), TRY(rows.text(1)));
    for (const auto& [operation_id, text] : pending) {
        auto command = payload::parse_json_text(text);
        if (!command) return store_failure(std::move(command.error()));
        Json record = Json::object();
        record["generation"] = std::string(generation);
        record["kind"] = "server_recovery";
        record["originalCommand"] = std::move(*command);
        TRY(record_entity_history(
            connection, "recovery:" + std::string(generation) + ":" + operation_id, now, record));
    }
    return run_statement(connection, "DELETE FROM lan_entity_pending");
}

StoreResult<void> drop_unseen_mirror_rows(Connection& connection, const LocalState& local,
                                          const std::set<std::string>& seen) {
    for (const auto& [id, entity] : local.mirror) {
        if (!seen.contains(id))
            TRY(run_statement(connection, "DELETE FROM lan_entities WHERE id=?", id));
    }
    return {};
}

// Takes the entities a failure names out of the plan, or every planned entity when it names
// none of them, so that every round sets at least one aside.
void set_aside_failed(Examined& examined, const BatchFailure& failure,
                      const std::vector<Entity>& entities) {
    auto named = [&](const Planned& entry) {
        const std::string& id = entities[entry.index].id;
        return std::find(failure.entity_ids.begin(), failure.entity_ids.end(), id) !=
               failure.entity_ids.end();
    };
    const bool any_named = std::any_of(examined.planned.begin(), examined.planned.end(), named);
    std::vector<Planned> kept;
    for (auto& entry : examined.planned) {
        if (!any_named || named(entry)) {
            examined.set_aside.emplace(entry.index, failure.text);
        } else {
            kept.push_back(std::move(entry));
        }
    }
    examined.planned = std::move(kept);
}

// Applies what can be applied from a savepoint: a refused batch is rolled back to it and tried
// again without the entities the refusal belongs to.
StoreResult<void> apply_in_rounds(Connection& connection, std::string_view owner_id,
                                  Examined& examined, const std::vector<Entity>& entities) {
    while (true) {
        std::vector<const Entity*> base;
        std::vector<const Entity*> with_edits;
        std::vector<const Entity*> service;
        for (const auto& entry : examined.planned) {
            base.push_back(&entry.base(entities));
            with_edits.push_back(&entry.with_edits(entities));
            service.push_back(&entities[entry.index]);
        }
        TRY(connection.execute("SAVEPOINT recovery_batches"));
        auto applied = apply_rebased_entities(connection, owner_id, base, with_edits, service);
        if (applied) return connection.execute("RELEASE recovery_batches");
        TRY(connection.execute("ROLLBACK TO recovery_batches; RELEASE recovery_batches"));
        if (examined.planned.empty()) return store_failure(std::move(applied.error().text));
        set_aside_failed(examined, applied.error(), entities);
    }
}

// The local side of each given entity the export holds, based on the service's copy.
std::vector<Change> local_changes(const std::vector<Entity>& remote, const LocalState& local) {
    std::vector<Change> changes;
    for (const auto& entity : remote) {
        auto exported = local.exported.find(entity.id);
        if (exported != local.exported.end())
            changes.push_back(change_from_entity(exported->second, entity));
    }
    return changes;
}

// The colliding entities on one blocked operation, with the local entities that name the same
// natural records under other ids based on their mirror copies.
StoreResult<void> block_conflicts(Connection& connection, std::string_view device_id,
                                  const std::vector<Entity>& entities, const Examined& examined,
                                  const LocalState& local, const std::vector<Entity>& duplicates) {
    if (examined.conflicted.empty()) return {};
    std::vector<Entity> remote;
    for (std::size_t index : examined.conflicted) remote.push_back(entities[index]);
    auto changes = local_changes(remote, local);
    for (const auto& duplicate : duplicates) {
        auto mirrored = local.mirror.find(duplicate.id);
        changes.push_back(change_from_entity(duplicate, mirrored == local.mirror.end()
                                                            ? std::optional<Entity>()
                                                            : mirrored->second));
    }
    return insert_blocked_operation(connection, device_id, std::move(changes), remote,
                                    kRecoveryConflict);
}

// The entities that could not be applied on one more blocked operation, under the failure text
// of the first of them.
StoreResult<void> block_set_aside(Connection& connection, std::string_view device_id,
                                  const std::vector<Entity>& entities, const Examined& examined,
                                  const LocalState& local) {
    if (examined.set_aside.empty()) return {};
    std::vector<Entity> remote;
    for (const auto& [index, text] : examined.set_aside) remote.push_back(entities[index]);
    return insert_blocked_operation(connection, device_id, local_changes(remote, local), remote,
                                    examined.set_aside.begin()->second);
}

StoreResult<void> recover(Connection& connection, const OpenDatabase& database,
                          const std::vector<Entity>& entities, std::string_view generation,
                          std::string_view device_id, std::int64_t cursor) {
    LocalState local;
    local.mirror = TRY(load_lan_entities(connection));
    local.kept = kept_forms_for(entities, TRY(load_entity_local_data(connection)), local.mirror);
    local.exported = TRY(export_lan_entities(connection));
    const NaturalRecords natural(local.exported);
    auto examined = TRY(examine_snapshot(entities, local, natural));
    std::vector<const Entity*> checked;
    for (std::size_t index = 0; index < entities.size(); ++index) {
        if (!examined.set_aside.contains(index)) checked.push_back(&entities[index]);
    }
    const auto duplicates = natural.duplicates_of_all(checked);
    const std::string now = format_log_time(current_time());
    TRY(retire_pending(connection, generation, now));
    TRY(drop_unseen_mirror_rows(connection, local, examined.seen));
    TRY(apply_in_rounds(connection, database.owner_id, examined, entities));
    TRY(block_conflicts(connection, device_id, entities, examined, local, duplicates));
    TRY(block_set_aside(connection, device_id, entities, examined, local));
    return run_statement(connection, kStoreState, cursor, generation, now);
}

}  // namespace

StoreResult<void> apply_recovery_snapshot(OpenDatabase& database,
                                          const std::vector<Entity>& entities,
                                          std::string_view generation, std::string_view device_id,
                                          std::int64_t cursor) {
    if (!parse_uuid(generation)) return fail(StoreError::technical(kInvalidGeneration));
    if (cursor < 0) return fail(StoreError::technical(kInvalidCursor));
    return in_transaction(*database.pool, [&](Connection& connection) {
        return recover(connection, database, entities, generation, device_id, cursor);
    });
}
