#pragma once
// The background sync task: one thread for the life of the process that runs a sync pass,
// publishes its status in "runtime" and as the event "tavrin-lan-sync", then pauses 5 seconds.
#include <chrono>
#include <filesystem>
#include <string_view>

#include "lan_sync/sync_http.h"
#include "payload/json_value.h"

struct AppState;
struct LocalDatabase;
class BackgroundThread;

inline constexpr std::string_view kLanSyncEvent = "tavrin-lan-sync";
inline constexpr std::chrono::milliseconds kLanSyncPause{5000};

// The status a pass leaves: its own answer after a success; after a failure the figures (when
// they can be read; the database is opened for them if need be) with `state` "offline", or
// "unpaired" when the pairing file cannot be found, and the failure's text as `message`.
payload::Json lan_sync_status_after(const SyncRead<payload::Json>& outcome, LocalDatabase& database,
                                    const std::filesystem::path& pairing_file);

// Passes one after another until `self` is asked to stop: each status replaces the one in
// `app.runtime` under its write lock and is then sent as the event (when there is a shell),
// and the next pass starts a pause of 5 seconds after that send. The first starts at once.
void lan_sync_loop(AppState& app, const std::filesystem::path& pairing_file,
                   BackgroundThread& self);

// Starts the task once, with the path of the pairing file ("lan-sync.dpapi") of the profile
// directory. The task reaches the "database" and "runtime" state through `app`; the thread is
// kept in `app.sync_task`, which stops it when the state goes away.
void start_lan_sync_task(AppState& app, std::filesystem::path pairing_file);
