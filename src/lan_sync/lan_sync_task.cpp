#include "lan_sync/lan_sync_task.h"

#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <utility>

#include "app/app_state.h"
#include "lan_sync/sync_pass.h"
#include "runtime/clock.h"
#include "store/database_handle.h"
#include "store/entities/entity_sync_state.h"
#include "store/json_values.h"

namespace {

// The first pass starts at once; a test's pause rule may hold it.
constexpr std::chrono::milliseconds kFirstPassDelay{0};

// The figures for a failed pass's status; an empty object when they cannot be read.
payload::Json readable_figures(LocalDatabase& database) {
    auto open = database_handle(database);
    if (!open) return payload::Json::object();
    auto figures = read_lan_sync_counts(**open);
    return figures ? std::move(*figures) : payload::Json::object();
}

// Asked of the file system; any failure to find the file counts as absent.
bool pairing_file_found(const std::filesystem::path& pairing_file) {
    std::error_code error;
    return std::filesystem::exists(pairing_file, error);
}

void publish_status(AppState& app, payload::Json status) {
    const std::string payload_json = compact_json(status);
    {
        std::unique_lock write(app.runtime.lock);
        app.runtime.status = std::move(status);
    }
    if (app.app != nullptr) emit(*app.app, kLanSyncEvent, payload_json);
}

}  // namespace

payload::Json lan_sync_status_after(const SyncRead<payload::Json>& outcome, LocalDatabase& database,
                                    const std::filesystem::path& pairing_file) {
    if (outcome) return *outcome;
    payload::Json status = readable_figures(database);
    status["state"] = pairing_file_found(pairing_file) ? "offline" : "unpaired";
    status["message"] = outcome.error();
    return status;
}

void lan_sync_loop(AppState& app, const std::filesystem::path& pairing_file,
                   BackgroundThread& self) {
    if (!self.sleep_for(pause_length(kFirstPassDelay))) return;
    do {
        const auto outcome = run_lan_sync_round(app.database, pairing_file);
        publish_status(app, lan_sync_status_after(outcome, app.database, pairing_file));
    } while (self.sleep_for(pause_length(kLanSyncPause)));
}

void start_lan_sync_task(AppState& app, std::filesystem::path pairing_file) {
    app.sync_task.start([&app, pairing_file = std::move(pairing_file)](BackgroundThread& self) {
        lan_sync_loop(app, pairing_file, self);
    });
}
