/*
 * Chooses the ids under which rows are exported, preferring one already in use over one derived
 * from the natural key. Plans and checks use a prebuilt index, while generic rows are looked up
 * through the connection and can fail.
 */
#include "store/entity_identity/entity_ids.h"

StoreResult<std::vector<std::string>> desktop_row_entity_ids(Connection& connection,
                                                             std::string_view table,
                                                             std::span<const TableColumn> columns,
                                                             const nlohmann::json& row) {
    nlohmann::json key = native_key_of_row(columns, row);
    auto ids = TRY(find_native_keys(connection, table, key));
    // A successful result therefore holds at least one id.
    if (ids.empty()) ids.push_back(derive_record_uuid(table, key));
    return ids;
}

std::string plan_entity_id(const NaturalEntityIds& mirrored, const nlohmann::json& row) {
    std::string date = json_string_field(row, "date");
    if (auto found = mirrored.plans.find(date); found != mirrored.plans.end()) return found->second;
    return derive_record_uuid("plan", nlohmann::json(date));
}

std::string habit_check_entity_id(const NaturalEntityIds& mirrored, const nlohmann::json& row) {
    auto key = std::pair(json_string_field(row, "habit_id"), json_string_field(row, "local_date"));
    if (auto found = mirrored.checks.find(key); found != mirrored.checks.end())
        return found->second;
    // Habit first, then date: the array is what the id is derived from, so another order would
    // give other ids.
    return derive_record_uuid("habit_check", nlohmann::json::array({key.first, key.second}));
}
