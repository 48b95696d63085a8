#pragma once
// The application context handed to the window shell at start: identity, the one window,
// the content security policy, package information, the window icon and the embedded assets.
// Everything is fixed at build time; nothing is read from disk.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

#include "platform/app_version.h"
#include "shell/asset_table.h"

inline constexpr std::string_view kProductName = "Tavrin";
inline constexpr std::string_view kVersionText = kApplicationVersion;
inline constexpr std::string_view kPackageName = "tavrin-desktop";
inline constexpr std::string_view kMainWindowLabel = "main";

// connect-src names nothing: the command channel is a script message, not a network request,
// and a fetch to the own origin stays refused. The page uses no frames, so none may load.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'none'; frame-src 'none'; child-src 'none'";

struct SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct WindowConfig {
    std::string label;
    std::string title;
    std::string start_page;  // served from the embedded assets
    int width = 0;           // inner size at creation, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool decorations = true;
    bool native_drag_drop = true;
};

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 8-bit RGBA, row by row
};

struct AppContext {
    std::string product_name;
    std::string identifier;
    PackageInfo package;
    WindowConfig window;
    std::string content_security_policy;
    WindowIcon icon;
    std::span<const AssetEntry> assets;
};

tl::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

tl::expected<AppContext, std::string> build_app_context(std::span<const AssetEntry> assets);
