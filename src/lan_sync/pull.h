#pragma once
// Bringing the sync service's state to this device: the change pages after the stored position,
// and the service's whole state from the recovery snapshot when this device has no position in
// the service's current generation. Neither writes the database itself: the entity mirror applies
// each page, and the gathered snapshot, in one transaction of its own, and no database job is
// held while a request is open. The sync pass gives both its client, the base address (without
// its trailing "/") and the pairing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lan_sync/sync_payloads.h"
#include "platform/https_client.h"
#include "store/entities/snapshot_entities.h"
#include "store/open_database.h"
#include "store/store_error.h"

inline constexpr int kChangesPageSize = 25;
inline constexpr int kSnapshotPageSize = 1000;
inline constexpr int kChangesRequestsPerPull = 50;

// The most one recovery snapshot may hold; every page is kept until the last is in, so a
// service that never ends its snapshot would otherwise grow the program without limit.
struct SnapshotBounds {
    int pages;
    std::size_t entities;
    std::size_t bytes;  // of the pages' bodies
};
inline constexpr SnapshotBounds kSnapshotBounds{
    // Pages: the entities' bound in pages of half the asked-for 1,000, so a service that fills
    // its pages less still fits, while one that sends an entity a page stops after a thousand
    // requests.
    .pages = 1000,
    // Entities: two and a half times the largest workspace measured (200,000 entities), so any
    // real workspace is far inside it.
    .entities = 500000,
    // Body bytes: almost six times the 44 MB of JSON of that workspace (titles and notes may run
    // longer), and small enough that gathering and applying it (about three times its JSON)
    // stays well inside a desktop's memory.
    .bytes = std::size_t{256} * 1024 * 1024,
};

inline constexpr std::string_view kPullBacklog = "同步积压较多，本机内容已保留，稍后继续";
inline constexpr std::string_view kChangesRefused = "无法拉取全域变更；本机内容已保留";
inline constexpr std::string_view kSnapshotOffline = "无法读取恢复快照；本机内容已保留";
inline constexpr std::string_view kSnapshotRefused =
    "恢复快照已变化或无法读取；本机内容已保留，下轮重试";
inline constexpr std::string_view kSnapshotGenerationInvalid = "恢复快照代次无效";
inline constexpr std::string_view kSnapshotInconsistent = "恢复快照不一致";
inline constexpr std::string_view kSnapshotPagingInvalid = "恢复快照分页无效";
inline constexpr std::string_view kSnapshotTooLarge =
    "恢复快照超出本机上限，未写入任何内容；本机内容已保留";

// The changes page after `after`; none when the service answered "INVALID_CURSOR" (it no longer
// knows the position, so the snapshot must be read).
StoreResult<std::optional<PulledPage>> fetch_changes_page(const HttpsClient& client,
                                                          std::string_view base_address,
                                                          const Pairing& pairing,
                                                          std::int64_t after);

// Every page of one snapshot, checked to belong together, with its entities in page order (kept
// as their compact texts); one past any of `bounds` fails with kSnapshotTooLarge before more is
// asked for.
struct GatheredSnapshot {
    SnapshotEntities entities;
    std::string generation;
    std::int64_t cursor = 0;
};
StoreResult<GatheredSnapshot> gather_recovery_snapshot(
    const HttpsClient& client, std::string_view base_address, const Pairing& pairing,
    const SnapshotBounds& bounds = kSnapshotBounds);

// The whole snapshot gathered, then handed to the mirror at once with the pairing's deviceId.
// A failure drops what was gathered; nothing is written before the last page is in.
StoreResult<void> read_recovery_snapshot(OpenDatabase& database, const HttpsClient& client,
                                         std::string_view base_address, const Pairing& pairing);

// Reads the snapshot first when no generation is stored, then asks for the pages after the
// stored cursor until one has no more after it, at most 50 changes requests in one call. A page
// of another generation is not applied and "INVALID_CURSOR" is not a failure: both are met by
// reading the snapshot, and pulling goes on from its cursor.
StoreResult<void> pull_lan_changes(OpenDatabase& database, const HttpsClient& client,
                                   std::string_view base_address, const Pairing& pairing);
