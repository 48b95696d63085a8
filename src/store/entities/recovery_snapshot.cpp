#include "store/entities/recovery_snapshot.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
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
#include "store/sort_orders.h"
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

// The local sides of one snapshot entity on its way to the native tables: the service's state
// merged with the kept local form, and that state with the local edits on top. Each is held
// only where it differs: an entity without kept, mirror or native form is applied as the
// service sent it, and a large snapshot is not copied twice more.
struct LocalSides {
    std::optional<Entity> rebased = {};  // none: the service's entity itself
    std::optional<Entity> edited = {};   // none: the base as it is
};

// One applicable snapshot entity: its position and the rank of its kind in the batch order.
struct PlannedEntry {
    std::size_t index;
    int rank;
};

// Where the examination put the snapshot's entities, each by its position in the snapshot.
struct Examined {
    std::vector<PlannedEntry> planned;
    std::map<std::size_t, LocalSides> sides;  // only where a local side differs
    std::vector<std::size_t> conflicted;
    std::map<std::size_t, std::string> set_aside;  // with the text of its failure
    // The local entities that name a natural record of a checked entity under another id.
    std::map<std::string, const Entity*> duplicates;
};

// The snapshot's positions in ascending id order: every id is looked up there.
class SnapshotIds {
  public:
    explicit SnapshotIds(const SnapshotEntities& entities) : entities_(entities) {
        order_.resize(entities.size());
        for (std::size_t index = 0; index < order_.size(); ++index) order_[index] = index;
        std::sort(order_.begin(), order_.end(),
                  [&](std::size_t a, std::size_t b) { return entities.id(a) < entities.id(b); });
    }
    bool has_repeats() const {
        return std::adjacent_find(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
                   return entities_.id(a) == entities_.id(b);
               }) != order_.end();
    }
    std::optional<std::size_t> find(std::string_view id) const {
        auto at = std::lower_bound(
            order_.begin(), order_.end(), id,
            [&](std::size_t a, std::string_view b) { return entities_.id(a) < b; });
        if (at == order_.end() || entities_.id(*at) != id) return std::nullopt;
        return *at;
    }

  private:
    const SnapshotEntities& entities_;
    std::vector<std::size_t> order_;
};

// The snapshot entities at `positions`, decoded.
StoreResult<std::vector<Entity>> decode_at(const SnapshotEntities& entities,
                                           const std::vector<std::size_t>& positions) {
    std::vector<Entity> decoded;
    decoded.reserve(positions.size());
    for (std::size_t index : positions) decoded.push_back(TRY(entities.at(index)));
    return decoded;
}

// A capture's creation time lives in its desktop columns too: its local forms are compared with
// the service's creation time there.
Json with_capture_created_at(const Entity& incoming, const Json& form) {
    return incoming.kind == "capture" ? set_capture_desktop_created_at(form, incoming.created_at)
                                      : json_value_clone(form);
}

// The kept local form a snapshot capture is merged through: with the capture's creation time
// from the service.
void keep_capture_form(const Entity& incoming, std::map<std::string, Json>& kept,
                       const std::map<std::string, Entity>& mirror) {
    if (incoming.kind != "capture") return;
    auto found = kept.find(incoming.id);
    if (found != kept.end()) {
        found->second = with_capture_created_at(incoming, found->second);
    } else if (auto mirrored = mirror.find(incoming.id); mirrored != mirror.end()) {
        kept.emplace(incoming.id,
                     with_capture_created_at(incoming, entity_record_json(mirrored->second)));
    }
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
std::optional<LocalSides> plan_entity(const Entity& incoming, const LocalState& local) {
    auto native = local.exported.find(incoming.id);
    if (native == local.exported.end() && rebases_to_service(incoming, local.mirror, local.kept))
        return LocalSides{};
    RebasedEntity rebased = rebase_entity(incoming, local.mirror, local.kept);
    LocalSides planned;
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

void examine_entity(const Entity& incoming, std::size_t index, LocalState& local,
                    const NaturalRecords& natural, Examined& examined) {
    keep_capture_form(incoming, local.kept, local.mirror);
    if (auto valid = validate_entity_record(incoming); !valid) {
        examined.set_aside.emplace(index, valid.error().text());
        return;
    }
    const auto duplicates = natural.duplicates_of(incoming);
    for (const Entity* duplicate : duplicates)
        examined.duplicates.emplace(duplicate->id, duplicate);
    if (!duplicates.empty()) {
        examined.conflicted.push_back(index);
        return;
    }
    auto planned = plan_entity(incoming, local);
    if (!planned) {
        examined.conflicted.push_back(index);
        return;
    }
    examined.planned.push_back({index, kind_rank(incoming.kind)});
    if (planned->rebased || planned->edited) examined.sides.emplace(index, std::move(*planned));
}

// Examines the snapshot a part at a time, so that only a part is ever decoded at once.
StoreResult<Examined> examine_snapshot(const SnapshotEntities& entities, LocalState& local,
                                       const NaturalRecords& natural, std::size_t part) {
    Examined examined;
    for (std::size_t first = 0; first < entities.size(); first += part) {
        const std::size_t last = std::min(entities.size(), first + part);
        for (std::size_t index = first; index < last; ++index)
            examine_entity(TRY(entities.at(index)), index, local, natural, examined);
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
                                          const SnapshotIds& seen) {
    for (const auto& [id, entity] : local.mirror) {
        if (!seen.find(id))
            TRY(run_statement(connection, "DELETE FROM lan_entities WHERE id=?", id));
    }
    return {};
}

// Takes the entities a failure names out of the plan, or every planned entity when it names
// none of them, so that every round sets at least one aside.
void set_aside_failed(Examined& examined, const BatchFailure& failure,
                      const SnapshotEntities& entities) {
    auto named = [&](const PlannedEntry& entry) {
        const std::string_view id = entities.id(entry.index);
        return std::find(failure.entity_ids.begin(), failure.entity_ids.end(), id) !=
               failure.entity_ids.end();
    };
    const bool any_named = std::any_of(examined.planned.begin(), examined.planned.end(), named);
    std::vector<PlannedEntry> kept;
    for (auto& entry : examined.planned) {
        if (!any_named || named(entry)) {
            examined.set_aside.emplace(entry.index, failure.text);
            examined.sides.erase(entry.index);
        } else {
            kept.push_back(entry);
        }
    }
    examined.planned = std::move(kept);
}

// Applies planned entries whose service entities `service` holds, in the same order.
BatchResult apply_entries(Connection& connection, std::string_view owner_id,
                          const Examined& examined, std::span<const PlannedEntry> entries,
                          const std::vector<Entity>& service, DeferredRebaseChecks* deferred) {
    std::vector<const Entity*> base;
    std::vector<const Entity*> with_edits;
    std::vector<const Entity*> services;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        auto sides = examined.sides.find(entries[at].index);
        const Entity* rebased = &service[at];
        const Entity* edited = nullptr;
        if (sides != examined.sides.end()) {
            if (sides->second.rebased) rebased = &*sides->second.rebased;
            if (sides->second.edited) edited = &*sides->second.edited;
        }
        base.push_back(rebased);
        with_edits.push_back(edited ? edited : rebased);
        services.push_back(&service[at]);
    }
    return apply_rebased_entities(connection, owner_id, base, with_edits, services, deferred);
}

BatchResult batch_failure(StoreError error) {
    return tl::unexpected(BatchFailure{error.text(), {}});
}

std::vector<std::size_t> positions_of(std::span<const PlannedEntry> entries) {
    std::vector<std::size_t> positions;
    positions.reserve(entries.size());
    for (const PlannedEntry& entry : entries) positions.push_back(entry.index);
    return positions;
}

// The plan in parts of `part` entries, in batch order (habits first, habit checks last, as one
// batch writes their side tables), with the checks of the whole batch after the last part.
StoreResult<BatchResult> apply_in_parts(Connection& connection, std::string_view owner_id,
                                        const Examined& examined, const SnapshotEntities& entities,
                                        const SnapshotIds& ids, std::size_t part) {
    std::vector<PlannedEntry> order = examined.planned;
    std::stable_sort(order.begin(), order.end(),
                     [](const PlannedEntry& a, const PlannedEntry& b) { return a.rank < b.rank; });
    auto base_checks = DeferredBatchChecks::start(connection);
    if (!base_checks) return batch_failure(std::move(base_checks.error()));
    auto edit_checks = DeferredBatchChecks::start(connection);
    if (!edit_checks) return batch_failure(std::move(edit_checks.error()));
    DeferredRebaseChecks checks{std::move(*base_checks), std::move(*edit_checks)};
    // The names the checks keep outlive each part: they are the snapshot's own ids.
    auto keep = [&](std::string_view name) {
        auto index = ids.find(name);
        return index ? entities.id(*index) : name;
    };
    for (std::size_t first = 0; first < order.size(); first += part) {
        const std::span<const PlannedEntry> entries(
            order.begin() + static_cast<std::ptrdiff_t>(first),
            std::min(part, order.size() - first));
        const std::vector<Entity> service = TRY(decode_at(entities, positions_of(entries)));
        auto applied = apply_entries(connection, owner_id, examined, entries, service, &checks);
        if (!applied) return applied;
        checks.base.keep_names(keep);
        checks.kept_edits.keep_names(keep);
    }
    auto checked = checks.base.run(connection, owner_id);
    if (!checked) return checked;
    return checks.kept_edits.run(connection, owner_id);
}

// The whole plan as one batch.
StoreResult<BatchResult> apply_whole(Connection& connection, std::string_view owner_id,
                                     const Examined& examined, const SnapshotEntities& entities) {
    const std::vector<Entity> service = TRY(decode_at(entities, positions_of(examined.planned)));
    return apply_entries(connection, owner_id, examined, examined.planned, service, nullptr);
}

// Applies what can be applied from a savepoint: a refused batch is rolled back to it and tried
// again without the entities the refusal belongs to.
StoreResult<void> apply_in_rounds(Connection& connection, std::string_view owner_id,
                                  Examined& examined, const SnapshotEntities& entities,
                                  const SnapshotIds& ids, std::size_t part) {
    while (true) {
        TRY(connection.execute("SAVEPOINT recovery_batches"));
        auto applied = examined.planned.size() > part
                           ? apply_in_parts(connection, owner_id, examined, entities, ids, part)
                           : apply_whole(connection, owner_id, examined, entities);
        if (applied && *applied) return connection.execute("RELEASE recovery_batches");
        TRY(connection.execute("ROLLBACK TO recovery_batches; RELEASE recovery_batches"));
        if (!applied) return tl::unexpected(std::move(applied.error()));
        if (examined.planned.empty()) return store_failure(std::move(applied->error().text));
        set_aside_failed(examined, applied->error(), entities);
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
                                  const SnapshotEntities& entities, const Examined& examined,
                                  const LocalState& local) {
    if (examined.conflicted.empty()) return {};
    const std::vector<Entity> remote = TRY(decode_at(entities, examined.conflicted));
    auto changes = local_changes(remote, local);
    for (const auto& [id, duplicate] : examined.duplicates) {
        auto mirrored = local.mirror.find(id);
        changes.push_back(change_from_entity(*duplicate, mirrored == local.mirror.end()
                                                             ? std::optional<Entity>()
                                                             : mirrored->second));
    }
    return insert_blocked_operation(connection, device_id, std::move(changes), remote,
                                    kRecoveryConflict);
}

// The entities that could not be applied on one more blocked operation, under the failure text
// of the first of them.
StoreResult<void> block_set_aside(Connection& connection, std::string_view device_id,
                                  const SnapshotEntities& entities, const Examined& examined,
                                  const LocalState& local) {
    if (examined.set_aside.empty()) return {};
    std::vector<std::size_t> positions;
    for (const auto& [index, text] : examined.set_aside) positions.push_back(index);
    const std::vector<Entity> remote = TRY(decode_at(entities, positions));
    return insert_blocked_operation(connection, device_id, local_changes(remote, local), remote,
                                    examined.set_aside.begin()->second);
}

StoreResult<void> recover(Connection& connection, const OpenDatabase& database,
                          const SnapshotEntities& entities, std::string_view generation,
                          std::string_view device_id, std::int64_t cursor, std::size_t part) {
    LocalState local;
    local.mirror = TRY(load_lan_entities(connection));
    local.kept = TRY(load_entity_local_data(connection));
    local.exported = TRY(export_lan_entities(connection));
    const NaturalRecords natural(local.exported);
    const SnapshotIds ids(entities);
    if (ids.has_repeats()) return fail(StoreError::technical(kSnapshotDuplicate));
    auto examined = TRY(examine_snapshot(entities, local, natural, part));
    const std::string now = format_log_time(current_time());
    TRY(retire_pending(connection, generation, now));
    TRY(drop_unseen_mirror_rows(connection, local, ids));
    TRY(apply_in_rounds(connection, database.owner_id, examined, entities, ids, part));
    TRY(block_conflicts(connection, device_id, entities, examined, local));
    TRY(block_set_aside(connection, device_id, entities, examined, local));
    return run_statement(connection, kStoreState, cursor, generation, now);
}

}  // namespace

StoreResult<void> apply_recovery_snapshot(OpenDatabase& database, const SnapshotEntities& entities,
                                          std::string_view generation, std::string_view device_id,
                                          std::int64_t cursor, std::size_t part_entities) {
    if (!parse_uuid(generation)) return fail(StoreError::technical(kInvalidGeneration));
    if (cursor < 0) return fail(StoreError::technical(kInvalidCursor));
    const std::size_t part = std::max<std::size_t>(1, part_entities);
    return in_transaction(*database.pool, [&](Connection& connection) {
        return recover(connection, database, entities, generation, device_id, cursor, part);
    });
}

StoreResult<void> apply_recovery_snapshot(OpenDatabase& database,
                                          const std::vector<Entity>& entities,
                                          std::string_view generation, std::string_view device_id,
                                          std::int64_t cursor, std::size_t part_entities) {
    return apply_recovery_snapshot(database, SnapshotEntities(entities), generation, device_id,
                                   cursor, part_entities);
}
