#include "lan_sync/pull.h"

#include <utility>

#include "lan_sync/sync_http.h"
#include "platform/uuid.h"
#include "store/entities/entity_pull.h"
#include "store/entities/entity_sync_state.h"
#include "store/entities/recovery_snapshot.h"

namespace {

constexpr const char* kChangesPath = "/v1/entities/changes";
constexpr const char* kSnapshotPath = "/v1/entities/snapshot";
constexpr std::string_view kInvalidCursorCode = "INVALID_CURSOR";

tl::unexpected<StoreError> failure(std::string_view text) {
    return fail(StoreError::technical(std::string(text)));
}

template <class T>
StoreResult<T> store_read(SyncRead<T> read) {
    if (!read) return failure(read.error());
    return std::move(*read);
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// An error body whose `error` is exactly "INVALID_CURSOR"; a body that cannot be read counts as
// an object without members.
bool names_invalid_cursor(const HttpsReply& reply) {
    auto body = read_bounded_json_body(reply);
    if (!body || !body->is_object()) return false;
    auto code = body->find("error");
    return code != body->end() && code->is_string() &&
           code->get_ref<const std::string&>() == kInvalidCursorCode;
}

// Where a snapshot read stands between its pages.
struct SnapshotPaging {
    std::optional<std::int64_t> at;
    std::string after_id;
    std::string generation;
};

std::vector<std::pair<std::string, std::string>> snapshot_query(const SnapshotPaging& paging) {
    std::vector<std::pair<std::string, std::string>> query{
        {"limit", std::to_string(kSnapshotPageSize)}};
    if (paging.at) {
        query.emplace_back("at", std::to_string(*paging.at));
        query.emplace_back("afterId", paging.after_id);
        query.emplace_back("generation", paging.generation);
    }
    return query;
}

// The checks that one page belongs to the snapshot read so far and moves it forward.
StoreResult<void> check_snapshot_page(const Snapshot& page, const SnapshotPaging& paging) {
    if (!parse_uuid(page.generation)) return failure(kSnapshotGenerationInvalid);
    if (page.cursor < 0 || (paging.at && page.cursor != *paging.at) ||
        (!paging.generation.empty() && page.generation != paging.generation)) {
        return failure(kSnapshotInconsistent);
    }
    // Byte order, with a proper beginning before the longer text: std::string's own order.
    if (page.has_more && (page.entities.empty() || !(page.next_id > paging.after_id))) {
        return failure(kSnapshotPagingInvalid);
    }
    return {};
}

}  // namespace

StoreResult<std::optional<PulledPage>> fetch_changes_page(const HttpsClient& client,
                                                          std::string_view base_address,
                                                          const Pairing& pairing,
                                                          std::int64_t after) {
    const HttpsReply reply = client.send(sync_request(
        base_address, pairing, "GET", kChangesPath,
        {{"after", std::to_string(after)}, {"limit", std::to_string(kChangesPageSize)}}));
    if (reply.outcome == HttpsReply::Outcome::no_reply) return failure(kSyncOffline);
    if (is_success(reply.status)) return store_read(read_feed_body(reply));
    if (names_invalid_cursor(reply)) return std::optional<PulledPage>();
    return failure(kChangesRefused);
}

StoreResult<GatheredSnapshot> gather_recovery_snapshot(const HttpsClient& client,
                                                       std::string_view base_address,
                                                       const Pairing& pairing,
                                                       const SnapshotBounds& bounds) {
    SnapshotPaging paging;
    SnapshotEntities entities;
    std::size_t bytes = 0;
    for (int pages = 1;; ++pages) {
        if (pages > bounds.pages) return failure(kSnapshotTooLarge);
        HttpsRequest request =
            sync_request(base_address, pairing, "GET", kSnapshotPath, snapshot_query(paging));
        request.read_body_of = is_success;
        const HttpsReply reply = client.send(request);
        if (reply.outcome == HttpsReply::Outcome::no_reply) return failure(kSnapshotOffline);
        if (!is_success(reply.status)) return failure(kSnapshotRefused);
        bytes += reply.body.size();
        if (bytes > bounds.bytes) return failure(kSnapshotTooLarge);
        Snapshot page = TRY(store_read(read_snapshot_body(reply)));
        TRY(check_snapshot_page(page, paging));
        paging.at = page.cursor;
        paging.generation = std::move(page.generation);
        paging.after_id = std::move(page.next_id);
        if (entities.size() + page.entities.size() > bounds.entities)
            return failure(kSnapshotTooLarge);
        for (const Entity& entity : page.entities) entities.append(entity);
        if (!page.has_more) break;
    }
    return GatheredSnapshot{std::move(entities), std::move(paging.generation), *paging.at};
}

StoreResult<void> read_recovery_snapshot(OpenDatabase& database, const HttpsClient& client,
                                         std::string_view base_address, const Pairing& pairing) {
    const GatheredSnapshot snapshot = TRY(gather_recovery_snapshot(client, base_address, pairing));
    return apply_recovery_snapshot(database, snapshot.entities, snapshot.generation,
                                   pairing.device_id, snapshot.cursor);
}

StoreResult<void> pull_lan_changes(OpenDatabase& database, const HttpsClient& client,
                                   std::string_view base_address, const Pairing& pairing) {
    if (!TRY(read_entity_generation(database))) {
        TRY(read_recovery_snapshot(database, client, base_address, pairing));
    }
    // Shared by every page and recovery of this call; the recovery above does not count.
    int requests = 0;
    while (true) {
        if (requests == kChangesRequestsPerPull) return failure(kPullBacklog);
        ++requests;
        const std::int64_t cursor = TRY(read_entity_cursor(database));
        const std::optional<PulledPage> fetched =
            TRY(fetch_changes_page(client, base_address, pairing, cursor));
        if (fetched) {
            const std::optional<std::string> stored = TRY(read_entity_generation(database));
            if (stored && *stored == fetched->generation) {
                TRY(apply_pulled_changes(database, fetched->page, pairing.device_id));
                if (!fetched->page.has_more) return {};
                continue;
            }
        }
        // A page of another generation, or a position the service no longer knows.
        TRY(read_recovery_snapshot(database, client, base_address, pairing));
    }
}
