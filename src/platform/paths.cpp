/*
 * Builds each per-user directory by taking an XDG base from xdg_base and appending the bundle
 * identifier. Nothing is created or checked on disk, and when no base is found, map passes the
 * error text through untouched.
 */
#include "platform/paths.h"

#include <cstdlib>

namespace {

// An XDG variable counts only when it holds an absolute path; otherwise the default under HOME.
PathResult xdg_base(const char* variable, const char* home_relative) {
    const char* value = std::getenv(variable);
    // An empty or relative value falls through to HOME: XDG_DATA_HOME=data with HOME=/home/u gives
    // /home/u/.local/share.
    if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        return tl::unexpected(std::string("unknown path: neither ") + variable +
                              " nor HOME is set");
    }
    return std::filesystem::path(home) / home_relative;
}

}  // namespace

PathResult app_data_directory() {
    return xdg_base("XDG_DATA_HOME", ".local/share").map([](std::filesystem::path base) {
        return base / kBundleIdentifier;
    });
}

PathResult config_directory() {
    return xdg_base("XDG_CONFIG_HOME", ".config").map([](std::filesystem::path base) {
        return base / kBundleIdentifier;
    });
}

PathResult log_directory() {
    return xdg_base("XDG_STATE_HOME", ".local/state").map([](std::filesystem::path base) {
        return base / kBundleIdentifier / "logs";
    });
}

PathResult webview_data_directory() {
    return xdg_base("XDG_STATE_HOME", ".local/state").map([](std::filesystem::path base) {
        // The logs sit under the same base, so the last component keeps the two apart.
        return base / kBundleIdentifier / "webview";
    });
}
