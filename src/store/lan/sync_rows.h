#pragma once
// Rows of the LAN sync tables: the pending push records and the capture conflicts. The push
// records are template parameters, so that the store includes no sync client.
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "store/store_error.h"

// Each text read as a sync push record; the first that is not one fails the list with the
// reader's message (valid JSON of another shape included).
template <class Command>
StoreResult<std::vector<Command>> parse_pending_commands(std::vector<std::string> texts) {
    std::vector<Command> commands;
    commands.reserve(texts.size());
    for (const auto& text : texts) {
        auto command = payload::decode_text<Command>(text);
        if (!command) return store_failure(std::move(command.error()));
        commands.push_back(std::move(*command));
    }
    return commands;
}

// The ids of the changes of one pending command, added to the sorted set.
template <class Change>
void collect_pending_change_ids(std::vector<Change> changes, std::set<std::string>& ids) {
    for (auto& change : changes) ids.insert(std::move(change.id));
}

struct CaptureConflictRow {
    std::string id;
    std::string raw_text;
    std::optional<std::string> remote;
};

// {id, localText (raw_text), remote (parsed, or null when NULL or not valid JSON)} per row.
std::vector<nlohmann::json> capture_conflict_json(std::vector<CaptureConflictRow> rows);
