#include <cstdlib>

#include "app/app_state.h"
#include "lan_sync/lan_sync_task.h"
#include "platform/open_url.h"
#include "store/database_file.h"
#include "time/time_zones.h"

tl::expected<std::unique_ptr<AppState>, std::string> setup_app(const AppDirectories& directories,
                                                               ShellHandle* app) {
    auto state = std::make_unique<AppState>();
    state->app = app;

    state->preferences.file = directories.app_data / "appearance.json";

    auto active = read_active_account(directories.app_data);
    if (!active) return tl::unexpected(active.error());
    std::filesystem::path profile = directories.app_data;
    if (*active) {
        auto own = account_directory(directories.app_data, **active);
        if (!own) return tl::unexpected(own.error());
        profile = *own;
    }
    state->accounts.app_data_directory = directories.app_data;
    state->accounts.active = std::move(*active);
    if (const char* setting = std::getenv("TAVRIN_ACCOUNT_BASE_URL")) {
        auto base = account_base_url_setting(setting);
        if (!base) return tl::unexpected(base.error());
        state->accounts.default_base_url = std::move(*base);
    }
    state->accounts.open_download = open_in_browser;

    state->database.database_file = resolve_database_file(profile);
    state->database.log_file = directories.logs / "storage-errors.jsonl";

    state->runtime.status = nlohmann::json{{"state", "starting"}};

    state->runtime.pairing_file = profile / "lan-sync.dpapi";
    start_lan_sync_task(*state, state->runtime.pairing_file);
    // The zone names come from the system's time zone database, read once on first use (some
    // milliseconds); a worker reads them now, so that the page's first commands do not wait.
    state->command_pool.submit([] { (void)is_time_zone_name("UTC"); });
    return state;
}
