#pragma once
// The entity ids of exported rows that have no shared id of their own: the settings singleton,
// the day plans, the habit checks and the generic desktop rows. A record already mirrored keeps
// its id; otherwise the id is derived from the record's natural key, as every peer derives it.
// `Entities` is the ordered map from id to mirrored entity (deleted ones included).
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/entity_identity/native_keys.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"
#include "store/store_error.h"

namespace entity_ids_detail {

template <class Entities, class Match>
const std::string* first_mirrored(const Entities& mirrored, Match&& match) {
    for (const auto& [id, entity] : mirrored) {
        if (match(entity)) return &id;
    }
    return nullptr;
}

}  // namespace entity_ids_detail

// The `workspace_settings` row: the first mirrored "settings" entity, else the id of its key.
template <class Entities>
std::string settings_entity_id(const Entities& mirrored, std::span<const TableColumn> columns,
                               const nlohmann::json& row) {
    auto found = entity_ids_detail::first_mirrored(
        mirrored, [](const auto& entity) { return entity.kind == "settings"; });
    if (found) return *found;
    return derive_record_uuid("workspace_settings", native_key_of_row(columns, row));
}

// The first mirrored "plan" entity of each `date` text and "habit_check" entity of each
// (`habitId`, `date`) pair, in id order: one walk of the mirror for every day plan and habit
// check of an export. A missing or non-text member reads as "".
struct NaturalEntityIds {
    std::map<std::string, std::string> plans;
    std::map<std::pair<std::string, std::string>, std::string> checks;
};

template <class Entities>
NaturalEntityIds index_natural_entities(const Entities& mirrored) {
    NaturalEntityIds index;
    for (const auto& [id, entity] : mirrored) {
        if (entity.kind == "plan") {
            index.plans.try_emplace(json_string_field(entity.data, "date"), id);
        } else if (entity.kind == "habit_check") {
            index.checks.try_emplace(std::pair(json_string_field(entity.data, "habitId"),
                                               json_string_field(entity.data, "date")),
                                     id);
        }
    }
    return index;
}

// One `day_notes` row: the first mirrored "plan" entity of the same date text, else the id of
// the date.
std::string plan_entity_id(const NaturalEntityIds& mirrored, const nlohmann::json& row);

// One `habit_entries` row: the first mirrored "habit_check" entity of the same habit and day,
// else the id of the pair.
std::string habit_check_entity_id(const NaturalEntityIds& mirrored, const nlohmann::json& row);

// A generic row: every live entity mapped to its key, in id order, else the one id derived from
// the table and the key. Each id is exported with the same row.
StoreResult<std::vector<std::string>> desktop_row_entity_ids(Connection& connection,
                                                             std::string_view table,
                                                             std::span<const TableColumn> columns,
                                                             const nlohmann::json& row);
