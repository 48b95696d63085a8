#include "lan_sync/sync_pass.h"

#include "accounts/account_files.h"

SyncRead<payload::Json> run_lan_sync_round(LocalDatabase& database,
                                           const std::filesystem::path& pairing_path,
                                           std::chrono::milliseconds time_limit) {
    (void)database;
    (void)time_limit;
    auto pairing = unprotect_pairing(pairing_path);
    if (!pairing) return tl::unexpected(std::move(pairing.error()));
    return tl::unexpected(std::string(kSyncClientUnavailable));
}
