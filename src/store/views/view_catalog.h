#pragma once
// The catalogue of `view_snapshot`: the owner's saved views, the projects and labels a query
// can name, and the five built-in smart views, built afresh on every read.
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"
#include "store/views/view_payloads.h"

class Connection;
struct OpenDatabase;

// One smart view: a name and its query; it has no id, version or follow flag.
struct PresetView {
    std::string name;
    ViewQuery query;
    static const payload::RecordDesc& record_desc();
};

struct ViewCatalog {
    std::vector<nlohmann::json> views;     // {id, name, query, followed, version}
    std::vector<nlohmann::json> projects;  // {id, name}, live projects of any status
    std::vector<nlohmann::json> labels;    // {id, name}
    std::vector<PresetView> presets;
    static const payload::RecordDesc& record_desc();
};

// A smart view's query: no text, tasks only, no project or status, archived excluded, sorted by
// priority and grouped by project, with `groups` as given.
PresetView build_preset_view(std::string_view name, std::vector<std::vector<ViewCondition>> groups);

// The three reads, one after another on the caller's connection (the view query reads the
// catalogue on the connection it already holds). A stored query that does not read fails the
// whole read with the reader's message.
StoreResult<ViewCatalog> read_view_catalog(Connection& connection, std::string_view owner_id);

// The same as one read job.
StoreResult<ViewCatalog> list_view_catalog(OpenDatabase& database);
