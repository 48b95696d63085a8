#pragma once
// Row helpers shared by the feature stores: parsing the JSON texts a query returns, building
// the snapshot objects of typed rows, and picking rows out of a row list. All pure functions.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_error.h"

// --- Row pickers. A row that is not an object has "" for every member text. ---

// The rows whose member text "habit_id" (or "template_id") equals `id`, in order.
std::vector<nlohmann::json> rows_with_habit_id(std::vector<nlohmann::json> rows,
                                               std::string_view id);
std::vector<nlohmann::json> rows_with_template_id(std::vector<nlohmann::json> rows,
                                                  std::string_view id);

// The first row whose member text "record_id" (or "project_id") equals `id`.
std::optional<nlohmann::json> find_row_by_record_id(std::vector<nlohmann::json> rows,
                                                    std::string_view id);
std::optional<nlohmann::json> find_row_by_project_id(std::vector<nlohmann::json> rows,
                                                     std::string_view id);

// The first row that matches every pattern member whose key does not begin with "_": the row's
// member (null when it lacks one) must be json_value_eq to the pattern's value.
std::optional<nlohmann::json> find_row_by_fields(std::vector<nlohmann::json> rows,
                                                 const nlohmann::json& pattern);

// The first existing row that `new_row` would collide with by natural key: "daily_plan_items"
// by owner, task_id and execution_date; "labels" by owner and name; no other table has one.
// Only the table name is compared; nothing here builds SQL.
std::optional<nlohmann::json> find_row_by_natural_key(std::vector<nlohmann::json> rows,
                                                      std::string_view table,
                                                      std::string_view owner_id,
                                                      const nlohmann::json& new_row);

// --- Row builders. ---

struct AchievementRow {
    std::string id;
    std::string milestone;
    std::string reward;
    std::string created_at;
    std::optional<std::string> claimed_at;
};

struct SavedViewRow {
    std::string id;
    std::string name;
    std::string query_json;
    bool is_followed = false;
    std::int64_t version = 0;
};

struct LabelRow {
    std::string id;
    std::string name;
};

struct CaptureConflictRow {
    std::string id;
    std::string raw_text;
    std::optional<std::string> remote;
};

// {id, milestone, reward, achievedAt (created_at), claimedAt (or null)} per row.
std::vector<nlohmann::json> achievement_json(std::vector<AchievementRow> rows);

// {id, name} per row.
std::vector<nlohmann::json> label_json(std::vector<LabelRow> rows);
