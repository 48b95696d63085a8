/*
 * Merges the service's entities with the local forms and writes the outcome over one connection.
 * rebase_entity gives a merged form and a base entity, keep_native_edits lays unsent edits over
 * that form, and apply_rebased_entities writes the base, then the edits, then the service's
 * entities. Between these passes it carries a map of the entity each mirror row holds, so that a
 * write that would repeat a row is skipped. The map holds pointers, so the entity lists must stay
 * unchanged during the call.
 */
#include "store/entities/entity_rebase.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_merge.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rows.h"
#include "store/json_values.h"

namespace {

constexpr const char* kInsertHistory =
    "INSERT OR IGNORE INTO lan_entity_history(id,occurred_at,payload) VALUES(?,?,?)";
constexpr const char* kBlockPending =
    "UPDATE lan_entity_pending SET blocked=1,remote=?,message=? WHERE operation_id=?";
// The row is born blocked, so no reader sees it as an ordinary pending operation first.
constexpr const char* kInsertBlocked =
    "INSERT INTO lan_entity_pending(operation_id,payload,blocked,remote,message) "
    "VALUES(?,?,1,?,?)";

payload::Json mirror_form(const std::map<std::string, Entity>& mirror, const std::string& id) {
    auto found = mirror.find(id);
    return found == mirror.end() ? payload::Json(nullptr) : entity_record_json(found->second);
}

tl::unexpected<BatchFailure> batch_failure(const StoreError& error) {
    return tl::unexpected(BatchFailure{error.text(), {}});
}

// Equal values that are also written the same: a float equals only a float of the same bits.
bool same_json(const payload::Json& a, const payload::Json& b) {
    // JSON equality takes 1 and 1.0 as equal although they are written differently, so a float
    // against an integer counts as a change here.
    if (a.is_number_float() || b.is_number_float()) {
        if (!a.is_number_float() || !b.is_number_float()) return false;
        const double x = a.get<double>(), y = b.get<double>();
        // Comparing bits tells 0.0 from -0.0, which == would call equal, and lets a NaN match
        // itself.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    if (a.is_array() && b.is_array()) {
        // The size check must come first: std::equal gets no end for b and would read past a
        // shorter array.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_json);
    }
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        // Both objects are walked in step, so keys met in a different order count as a difference.
        // The equal sizes checked above keep ib inside b.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !same_json(ia.value(), ib.value())) return false;
        }
        return true;
    }
    return payload::json_value_eq(a, b);
}

// Whether two entities give the same mirror row and kept copy.
bool same_entity(const Entity& a, const Entity& b) {
    // The address test spares the deep comparison when a kept edit is the base entity itself.
    return &a == &b || (a.id == b.id && a.kind == b.kind && a.version == b.version &&
                        a.deleted == b.deleted && a.created_at == b.created_at &&
                        a.updated_at == b.updated_at && same_json(a.data, b.data));
}

// The entity each mirror row holds after writes known in this transaction, by id.
using MirrorHolds = std::map<std::string, const Entity*>;

// `held` after a batch application of `entities`: an id the batch writes once holds that
// entity; one it writes more than once is no longer known.
MirrorHolds held_after(const std::vector<const Entity*>& entities, MirrorHolds held) {
    // Writes are counted before anything is recorded. For entities A, B, A the counts are A=2 and
    // B=1: B is recorded, and A is dropped even if `held` knew it from an earlier pass. A dropped
    // id never leads to a skipped write.
    std::map<std::string, int> writes;
    for (const Entity* entity : entities) ++writes[entity->id];
    for (const Entity* entity : entities) {
        if (writes[entity->id] == 1) {
            held.insert_or_assign(entity->id, entity);
        } else {
            held.erase(entity->id);
        }
    }
    return held;
}

}  // namespace

RebasedEntity rebase_entity(const Entity& service, const std::map<std::string, Entity>& mirror,
                            const std::map<std::string, payload::Json>& kept) {
    RebasedEntity rebased;
    // With no local form there is nothing to merge. The null kept form then serves as the ancestor
    // in keep_native_edits.
    if (rebases_to_service(service, mirror, kept)) {
        rebased.kept_form = nullptr;
        rebased.merged_form = entity_record_json(service);
        rebased.base = service;
        return rebased;
    }
    auto kept_copy = kept.find(service.id);
    payload::Json mirrored = mirror_form(mirror, service.id);
    // The kept copy wins over the mirror. The mirror form is cloned, not moved, because the merge
    // below still needs it as the ancestor.
    rebased.kept_form =
        kept_copy == kept.end() ? json_value_clone(mirrored) : json_value_clone(kept_copy->second);
    // The mirror form is the ancestor: a member the service left as the mirror has it keeps the
    // kept form's value, while one the service changed is carried over.
    rebased.merged_form = capture_status_following_state(
        merge_json_objects(mirrored, rebased.kept_form, entity_record_json(service)), service.data);
    rebased.base = entity_with_form(service, rebased.merged_form, service.deleted);
    return rebased;
}

// Without a kept or mirror form the merge takes the service's form whole, and the capture rule
// finds no status of the local side in it.
bool rebases_to_service(const Entity& service, const std::map<std::string, Entity>& mirror,
                        const std::map<std::string, payload::Json>& kept) {
    return !kept.contains(service.id) && !mirror.contains(service.id);
}

Entity entity_with_form(const Entity& entity, const payload::Json& form, bool deleted_otherwise) {
    Entity copy;
    copy.id = entity.id;
    copy.kind = entity.kind;
    copy.version = entity.version;
    copy.created_at = entity.created_at;
    copy.updated_at = entity.updated_at;
    // Only data and deletion come from the form; id, kind, version and times stay those of
    // `entity`. The clone keeps the copy independent of the form.
    copy.data = json_value_clone(json_member_or_null(form, "data"));
    const payload::Json& deleted = json_member_or_null(form, "deleted");
    copy.deleted = deleted.is_boolean() ? deleted.get<bool>() : deleted_otherwise;
    return copy;
}

std::optional<Entity> keep_native_edits(const RebasedEntity& rebased, const Entity& native) {
    // The kept form is the ancestor: where the native form differs from it there is an unsent
    // edit, where the merged form differs there is a service change.
    auto merged = merge_entity_fields(rebased.kept_form, entity_record_json(native),
                                      rebased.merged_form, true);
    if (!merged) return std::nullopt;
    // Built on the rebased base, so the result carries the service's version and times. Without a
    // boolean `deleted` in the merge, the native deletion decides.
    return entity_with_form(rebased.base, *merged, native.deleted);
}

BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<Entity>& base,
                                   const std::vector<const Entity*>& kept_edits,
                                   const std::vector<const Entity*>& service) {
    return apply_rebased_entities(connection, owner_id, entity_pointers(base), kept_edits,
                                  service);
}

BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<const Entity*>& base,
                                   const std::vector<const Entity*>& kept_edits,
                                   const std::vector<const Entity*>& service) {
    return apply_rebased_entities(connection, owner_id, base, kept_edits, service, nullptr);
}

BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<const Entity*>& base,
                                   const std::vector<const Entity*>& kept_edits,
                                   const std::vector<const Entity*>& service,
                                   DeferredRebaseChecks* deferred, const EntityDataTexts* texts) {
    // A kept edit that is its base entity converts to the row the first application wrote.
    ConvertedRows converted;
    // The empty set means that no entity of the base is treated as unchanged.
    auto applied = apply_lan_batch(connection, base, owner_id, {}, &converted,
                                   deferred ? &deferred->base : nullptr, texts);
    if (!applied) return applied;
    std::set<std::string> ids;
    for (const Entity* entity : base) ids.insert(entity->id);
    MirrorHolds held = held_after(base, {});
    // This must run before the unsent edits are applied. If the kept forms already held them, a
    // later keep_native_edits would find no difference to the native form and so no edit to
    // protect.
    if (auto kept = set_entity_local_data(connection, ids, held); !kept)
        return batch_failure(kept.error());
    // An unsent edit that changes nothing of an entity would write its mirror row and kept copy
    // again as they are: only its native row and side writes are applied again.
    std::set<std::string> unchanged;
    // Starting from an empty map leaves only ids the edits write exactly once; an id edited twice
    // is never taken as unchanged.
    for (const auto& [id, entity] : held_after(kept_edits, {})) {
        auto first = held.find(id);
        if (first != held.end() && same_entity(*first->second, *entity)) unchanged.insert(id);
    }
    applied = apply_lan_batch(connection, kept_edits, owner_id, unchanged, &converted,
                              deferred ? &deferred->kept_edits : nullptr, texts);
    if (!applied) return applied;
    // Ids only the base wrote stay known, ids edited once now hold the edit, and ids edited more
    // than once are forgotten.
    held = held_after(kept_edits, std::move(held));
    for (const Entity* entity : service) {
        auto holds = held.find(entity->id);
        // An id with no edit on top, whose base equals the service's entity, is already stored and
        // is skipped. Where an edit or merged local data is in the row, the comparison fails and
        // the service's entity replaces it in the mirror.
        if (holds != held.end() && same_entity(*holds->second, *entity)) continue;
        if (auto stored = upsert_lan_entity(connection, *entity, texts); !stored)
            return batch_failure(stored.error());
        // Recorded so that a repeat of the same entity later in `service` is skipped as well.
        held.insert_or_assign(entity->id, entity);
    }
    return {};
}

StoreResult<void> record_entity_history(Connection& connection, const std::string& id,
                                        const std::string& occurred_at,
                                        const payload::Json& record) {
    return record_entity_history_text(connection, id, occurred_at, compact_json(record));
}

StoreResult<void> record_entity_history_text(Connection& connection, const std::string& id,
                                             const std::string& occurred_at,
                                             const std::string& record_text) {
    return run_statement(connection, kInsertHistory, id, occurred_at, record_text);
}

StoreResult<void> block_pending_operation(Connection& connection, std::string_view operation_id,
                                          const std::optional<std::string>& remote,
                                          std::string_view message) {
    return run_statement(connection, kBlockPending, remote, message, operation_id);
}

StoreResult<void> insert_blocked_operation(Connection& connection, std::string_view device_id,
                                           std::vector<Change> changes,
                                           const std::vector<Entity>& remote,
                                           std::string_view message) {
    SyncCommand command;
    command.operation_id = new_uuid_v4();
    command.device_id = std::string(device_id);
    command.changes = std::move(changes);
    // An empty `remote` is still stored as its written text, not as NULL.
    return run_statement(connection, kInsertBlocked, command.operation_id,
                         payload::write_text(command), payload::write_text(remote), message);
}
