#include "lan_sync/sync_pass.h"

#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "accounts/account_files.h"
#include "lan_sync/pull.h"
#include "payload/payload.h"
#include "platform/wiped_text.h"
#include "store/database_handle.h"
#include "store/entities/entity_sync_state.h"
#include "store/lan/entity_uploads.h"
#include "store/lan/lan_binding.h"

namespace {

constexpr const char* kCommandsPath = "/v1/entities/commands";
constexpr std::string_view kGenerationChanged = "GENERATION_CHANGED";
constexpr long kConflictStatus = 409;

tl::unexpected<std::string> failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

// A store step's outcome, its failure passed on as its text.
template <class T>
SyncRead<T> pass_step(StoreResult<T> done) {
    if (!done) return tl::unexpected(done.error().text());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*done);
    }
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// The pairing of one pass; its token is overwritten when the pass ends, whatever the outcome.
struct PassPairing {
    Pairing pairing;
    ~PassPairing() { wipe_text(pairing.token); }
};

// What every request of one pass shares.
struct PassContext {
    OpenDatabase& database;
    const HttpsClient& client;
    std::string_view base_address;
    const Pairing& pairing;
    const std::string& generation;  // read once after the first pull
    // The service's state read from its snapshot for a refusal without copies, kept for the
    // other refusals of the pass.
    std::optional<SnapshotEntities>& service_state;
};

bool names_generation_change(const payload::Json& body) {
    if (!body.is_object()) return false;
    auto code = body.find("error");
    return code != body.end() && code->is_string() &&
           code->get_ref<const std::string&>() == kGenerationChanged;
}

// The service's current copies of the entities `command` names, read from its recovery
// snapshot (not applied), for a refusal that carried none: with them the user can weigh both
// sides. None when the snapshot cannot be read or holds none of them; the resolution then
// stands on the mirror's versions.
std::optional<std::string> snapshot_copy_of(const PassContext& pass, const SyncCommand& command) {
    if (!pass.service_state) {
        auto snapshot = gather_recovery_snapshot(pass.client, pass.base_address, pass.pairing);
        if (!snapshot) return std::nullopt;
        pass.service_state = std::move(snapshot->entities);
    }
    std::set<std::string_view> named;
    for (const Change& change : command.changes) named.insert(change.id);
    std::vector<Entity> copies;
    for (std::size_t index = 0; index < pass.service_state->size(); ++index) {
        if (!named.contains(pass.service_state->id(index))) continue;
        auto copy = pass.service_state->at(index);
        if (!copy) return std::nullopt;
        copies.push_back(std::move(*copy));
    }
    if (copies.empty()) return std::nullopt;
    return write_entity_list_text(copies);
}

// A refusal: a reset service is recovered from (the operation stays for a later pass); any
// other conflict blocks the operation with the service's copy, read from the snapshot when the
// reply carried none, and lets the pass go on. A body that cannot be parsed counts as an object
// without members. A body cut short ends the pass and leaves the operation as it was: sent
// again, it is refused again, with the copy.
SyncRead<void> settle_refusal(const PassContext& pass, const SyncCommand& command,
                              const HttpsReply& reply) {
    auto read = read_bounded_json_body(reply);
    if (!read && read.error() == kSyncBodyCutShort) return tl::unexpected(std::move(read.error()));
    const payload::Json body = read ? std::move(*read) : payload::Json::object();
    if (names_generation_change(body)) {
        TRY(pass_step(
            read_recovery_snapshot(pass.database, pass.client, pass.base_address, pass.pairing)));
        return failure(kServiceRecovered);
    }
    SyncConflict conflict = reduce_conflict_body(body);
    if (!conflict.service_copy) conflict.service_copy = snapshot_copy_of(pass, command);
    return pass_step(block_refused_operation(pass.database, command.operation_id,
                                             conflict.service_copy, conflict.message));
}

// One operation in a request of its own; the pass goes on after an accepted or a blocked one.
SyncRead<void> send_operation(const PassContext& pass, const SyncCommand& command) {
    const std::string body = payload::write_text(command);
    HttpsRequest request = sync_request(pass.base_address, pass.pairing, "POST", kCommandsPath,
                                        {{"generation", pass.generation}}, body);
    request.read_body_of = [](long status) {
        return is_success(status) || status == kConflictStatus;
    };
    const HttpsReply reply = pass.client.send(request);
    if (reply.outcome == HttpsReply::Outcome::no_reply) return failure(kSyncOffline);
    if (reply.status == kConflictStatus) return settle_refusal(pass, command, reply);
    if (!is_success(reply.status)) return failure(kSyncRequestRefused);
    const EntityReceipt receipt = TRY(read_receipt_body(reply));
    return pass_step(apply_upload_receipt(pass.database, command, receipt, pass.generation));
}

}  // namespace

SyncRead<payload::Json> run_lan_sync_round(LocalDatabase& database,
                                           const std::filesystem::path& pairing_path,
                                           std::chrono::milliseconds time_limit) {
    const PassPairing held{TRY(unprotect_pairing(pairing_path))};
    const Pairing& pairing = held.pairing;
    OpenDatabase& open = *TRY(pass_step(database_handle(database)));
    const std::string_view base_address = sync_base_address(pairing.base_url);
    const LanBinding binding{std::string(base_address), pairing.owner_id, pairing.device_id};
    if (!TRY(pass_step(bind_workspace(open, binding)))) return failure(kBindingMismatch);
    const HttpsClient client = TRY(build_sync_client(pairing, time_limit));

    TRY(pass_step(pull_lan_changes(open, client, base_address, pairing)));
    const std::optional<std::string> generation = TRY(pass_step(read_entity_generation(open)));
    if (!generation) return failure(kGenerationMissing);
    const auto operations = TRY(pass_step(prepare_entity_operations(open, pairing.device_id)));
    std::optional<SnapshotEntities> service_state;
    const PassContext pass{open, client, base_address, pairing, *generation, service_state};
    for (const SyncCommand& operation : operations) TRY(send_operation(pass, operation));
    TRY(pass_step(pull_lan_changes(open, client, base_address, pairing)));

    payload::Json status = TRY(pass_step(read_lan_sync_counts(open)));
    status["state"] = "online";
    return status;
}
