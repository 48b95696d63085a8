#pragma once
// The embedded web assets: the files of the client build, each stored as one Brotli stream in
// read-only data. The table is generated at build time from client/dist and sorted by key.
#include <cstddef>
#include <span>
#include <string_view>

struct AssetEntry {
    std::string_view key;  // path under the application origin, beginning with "/"
    const unsigned char* brotli;
    std::size_t brotli_size;
};

std::span<const AssetEntry> embedded_asset_table();
