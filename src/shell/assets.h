#pragma once
// Serving the embedded assets to the web view's requests for the application origin.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/asset_table.h"

// Exact lookup of a key, decompressed into a fresh buffer; none when absent or undecodable.
std::optional<std::string> get_asset(std::span<const AssetEntry> table, std::string_view key);

struct AssetResponse {
    std::string key;  // the entry that answered
    std::string body;
    std::string_view mime_type;
    std::optional<std::string> content_security_policy;  // HTML pages only
};

// Resolves a request path: a trailing "/" dropped, percent-decoded, "/" and "\" separating
// components; then the first of key, key + ".html", key + "/index.html" and "/index.html"
// present in the table. None only when the table has no start page at all.
std::optional<AssetResponse> serve_asset(std::span<const AssetEntry> table,
                                         std::string_view request_path,
                                         std::string_view content_security_policy);

// The key a request path turns into (the first candidate of the lookup).
std::string asset_key_for_path(std::string_view request_path);

std::string_view mime_type_for_key(std::string_view key);
