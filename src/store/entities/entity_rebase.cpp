#include "store/entities/entity_rebase.h"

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

}  // namespace

RebasedEntity rebase_entity(const Entity& service, const std::map<std::string, Entity>& mirror,
                            const std::map<std::string, payload::Json>& kept) {
    RebasedEntity rebased;
    payload::Json mirrored = mirror_form(mirror, service.id);
    auto kept_copy = kept.find(service.id);
    rebased.kept_form =
        kept_copy == kept.end() ? json_value_clone(mirrored) : json_value_clone(kept_copy->second);
    rebased.merged_form = capture_status_following_state(
        merge_json_objects(mirrored, rebased.kept_form, entity_record_json(service)), service.data);
    rebased.base = entity_with_form(service, rebased.merged_form, service.deleted);
    return rebased;
}

Entity entity_with_form(const Entity& entity, const payload::Json& form, bool deleted_otherwise) {
    Entity copy = clone_entity_record(entity);
    copy.data = json_value_clone(json_member_or_null(form, "data"));
    const payload::Json& deleted = json_member_or_null(form, "deleted");
    copy.deleted = deleted.is_boolean() ? deleted.get<bool>() : deleted_otherwise;
    return copy;
}

std::optional<Entity> keep_native_edits(const RebasedEntity& rebased, const Entity& native) {
    auto merged = merge_entity_fields(rebased.kept_form, entity_record_json(native),
                                      rebased.merged_form, true);
    if (!merged) return std::nullopt;
    return entity_with_form(rebased.base, *merged, native.deleted);
}

BatchResult apply_rebased_entities(Connection& connection, std::string_view owner_id,
                                   const std::vector<Entity>& base,
                                   const std::vector<Entity>& kept_edits,
                                   const std::vector<const Entity*>& service) {
    auto applied = apply_lan_batch(connection, base, owner_id);
    if (!applied) return applied;
    std::set<std::string> ids;
    for (const auto& entity : base) ids.insert(entity.id);
    if (auto kept = set_entity_local_data(connection, ids); !kept)
        return batch_failure(kept.error());
    applied = apply_lan_batch(connection, kept_edits, owner_id);
    if (!applied) return applied;
    for (const Entity* entity : service) {
        if (auto stored = upsert_lan_entity(connection, *entity); !stored)
            return batch_failure(stored.error());
    }
    return {};
}

StoreResult<void> record_entity_history(Connection& connection, const std::string& id,
                                        const std::string& occurred_at,
                                        const payload::Json& record) {
    return run_statement(connection, kInsertHistory, id, occurred_at, compact_json(record));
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
    return run_statement(connection, kInsertBlocked, command.operation_id,
                         payload::write_text(command), payload::write_text(remote), message);
}
