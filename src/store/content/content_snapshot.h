#pragma once
// The read of `content_snapshot`: everything the content side keeps for the owner, in one
// consistent picture. Each list holds the JSON objects the database builds, one per row.
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"

struct OpenDatabase;

struct ContentSnapshot {
    std::vector<nlohmann::json> captures;
    std::vector<nlohmann::json> records;
    std::vector<nlohmann::json> tasks;
    std::vector<nlohmann::json> contexts;
    std::vector<nlohmann::json> events;
    std::vector<nlohmann::json> resolutions;
    static const payload::RecordDesc& record_desc();
};

// The six lists in one read transaction; a row text that does not read is null in its list.
StoreResult<ContentSnapshot> read_content_snapshot(OpenDatabase& database);
