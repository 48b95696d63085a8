#pragma once
// Picking, among the JSON rows of one native table, the row a given row or key stands for.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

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
