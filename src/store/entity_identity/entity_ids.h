#pragma once
// The entity ids of exported rows that have no shared id of their own: the settings singleton,
// the day plans, the habit checks and the generic desktop rows. A record already mirrored keeps
// its id; otherwise the id is derived from the record's natural key, as every peer derives it.
// `Entities` is the ordered map from id to mirrored entity (deleted ones included).
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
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

// One `day_notes` row: the first mirrored "plan" entity of the same date text.
template <class Entities>
std::string plan_entity_id(const Entities& mirrored, const nlohmann::json& row) {
    std::string date = json_string_field(row, "date");
    auto found = entity_ids_detail::first_mirrored(mirrored, [&](const auto& entity) {
        return entity.kind == "plan" && json_string_field(entity.data, "date") == date;
    });
    if (found) return *found;
    return derive_record_uuid("plan", nlohmann::json(date));
}

// One `habit_entries` row: the first mirrored "habit_check" entity of the same habit and day.
template <class Entities>
std::string habit_check_entity_id(const Entities& mirrored, const nlohmann::json& row) {
    std::string habit = json_string_field(row, "habit_id");
    std::string day = json_string_field(row, "local_date");
    auto found = entity_ids_detail::first_mirrored(mirrored, [&](const auto& entity) {
        return entity.kind == "habit_check" && json_string_field(entity.data, "habitId") == habit &&
               json_string_field(entity.data, "date") == day;
    });
    if (found) return *found;
    return derive_record_uuid("habit_check", nlohmann::json::array({habit, day}));
}

// A generic row: every live entity mapped to its key, in id order, else the one id derived from
// the table and the key. Each id is exported with the same row.
StoreResult<std::vector<std::string>> desktop_row_entity_ids(Connection& connection,
                                                             std::string_view table,
                                                             std::span<const TableColumn> columns,
                                                             const nlohmann::json& row);
