#pragma once
// The per-user directories of the application, resolved from the XDG base directories.
#include <filesystem>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

inline constexpr std::string_view kBundleIdentifier = "com.tavrin.desktop";

using PathResult = tl::expected<std::filesystem::path, std::string>;

// $XDG_DATA_HOME/com.tavrin.desktop (default ~/.local/share/com.tavrin.desktop). Holds the
// preference file, the active account and, while nobody is signed in, the workspace.
PathResult app_data_directory();

// $XDG_CONFIG_HOME/com.tavrin.desktop (default ~/.config/com.tavrin.desktop). Holds the key of
// the data-protection layer, apart from the data directory.
PathResult config_directory();

// $XDG_STATE_HOME/com.tavrin.desktop/logs (default ~/.local/state/com.tavrin.desktop/logs).
PathResult log_directory();

// $XDG_STATE_HOME/com.tavrin.desktop/webview: the web view's own storage, beside the logs.
PathResult webview_data_directory();
