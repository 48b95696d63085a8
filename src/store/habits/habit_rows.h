/*
 * Describes a habit as a plain struct plus a table that ties column names to its members, so that
 * generic record readers can fill it from a statement. The struct, the table and the select that
 * feeds them have to agree on the column names. A separate filter works on JSON rows instead of
 * records.
 */
#pragma once
// The habit rows, read by column name.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "store/row_records.h"

// A habit that is not deleted.
struct HabitRecord {
    std::string id;
    std::string name;
    std::string start_date;
    std::string trigger_context;
    std::string normal_version;
    std::string minimum_version;
    std::string notes;
    // The one member that can tell a missing value from an empty text.
    std::optional<std::string> project_id;
    std::int64_t version = 0;
    std::string created_at;
};

// A new column needs a member, a pair here and a place in the select list.
template <>
struct RecordFields<HabitRecord> {
    static constexpr auto fields =
        std::tuple{record_field("id", &HabitRecord::id),
                   record_field("name", &HabitRecord::name),
                   record_field("start_date", &HabitRecord::start_date),
                   record_field("trigger_context", &HabitRecord::trigger_context),
                   record_field("normal_version", &HabitRecord::normal_version),
                   record_field("minimum_version", &HabitRecord::minimum_version),
                   record_field("notes", &HabitRecord::notes),
                   record_field("project_id", &HabitRecord::project_id),
                   record_field("version", &HabitRecord::version),
                   record_field("created_at", &HabitRecord::created_at)};
};

// The rows whose member text "habit_id" (or "template_id") equals `id`, in order.
std::vector<nlohmann::json> rows_with_habit_id(std::vector<nlohmann::json> rows,
                                               std::string_view id);
