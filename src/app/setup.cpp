#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "lan_sync/lan_sync_task.h"
#include "platform/open_url.h"
#include "store/database_file.h"
#include "time/time_zones.h"

namespace {

// The account the program opens as and the folder of its workspace.
struct SignedInProfile {
    std::optional<ActiveAccount> active;
    std::filesystem::path profile;
    std::optional<std::filesystem::path> unreadable_file;
};

// The active account and its folder. An account file that cannot be read, or that names no
// valid account, opens the application data folder's workspace signed out: the file stays as it
// is, the reason goes to standard error and the account section tells the user.
SignedInProfile read_signed_in_profile(const std::filesystem::path& app_data) {
    std::string reason;
    if (auto active = read_active_account(app_data); !active) {
        reason = active.error();
    } else if (!*active) {
        return {std::nullopt, app_data, std::nullopt};
    } else if (auto own = account_directory(app_data, **active); !own) {
        reason = own.error();
    } else {
        return {std::move(*active), *own, std::nullopt};
    }
    const auto file = app_data / "active-account.json";
    std::cerr << "Tavrin: the account file " << file.string() << " was not used (" << reason
              << "); the workspace opens signed out\n";
    return {std::nullopt, app_data, file};
}

}  // namespace

tl::expected<std::unique_ptr<AppState>, std::string> setup_app(const AppDirectories& directories,
                                                               ShellHandle* app) {
    auto state = std::make_unique<AppState>();
    state->app = app;

    state->preferences.file = directories.app_data / "appearance.json";

    const SignedInProfile signed_in = read_signed_in_profile(directories.app_data);
    state->accounts.app_data_directory = directories.app_data;
    state->accounts.active = signed_in.active;
    state->accounts.unreadable_file = signed_in.unreadable_file;
    const std::filesystem::path& profile = signed_in.profile;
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
