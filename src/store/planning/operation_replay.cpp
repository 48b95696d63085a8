#include "store/planning/operation_replay.h"

#include "store/database.h"

namespace {

constexpr std::string_view kReplaySelect =
    "SELECT kind,payload FROM sync_outbox WHERE owner_id=? AND operation_id=?";
constexpr std::string_view kOutboxInsert =
    "INSERT INTO sync_outbox(operation_id,owner_id,device_id,protocol_version,kind,payload,"
    "created_at) VALUES(?,?,?,1,?,?,?)";

}  // namespace

StoreResult<bool> check_operation_replay(Connection& connection, std::string_view owner_id,
                                         std::string_view operation_id, std::string_view kind,
                                         std::string_view payload) {
    auto select = connection.prepare(kReplaySelect);
    if (!select) return tl::unexpected(select.error());
    select->bind_all(owner_id, operation_id);
    auto found = select->step();
    if (!found) return tl::unexpected(found.error());
    if (!*found) return false;
    auto stored_kind = select->text("kind");
    if (!stored_kind) return tl::unexpected(stored_kind.error());
    auto stored_payload = select->text("payload");
    if (!stored_payload) return tl::unexpected(stored_payload.error());
    if (*stored_kind == kind && *stored_payload == payload) return true;
    return store_failure("Operation reused with different content");
}

StoreResult<void> append_sync_outbox(const OutboxProfile& profile, Connection& connection,
                                     std::string_view operation_id, std::string_view kind,
                                     std::string_view payload, std::string_view created_at) {
    auto insert = connection.prepare(kOutboxInsert);
    if (!insert) return tl::unexpected(insert.error());
    return insert
        ->bind_all(operation_id, profile.owner_id, profile.device_id, kind, payload, created_at)
        .run();
}
