#pragma once
// Picking the row of one record out of a row list.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

// The first row whose member text "record_id" equals `id`; a row that is not an object has ""
// for every member text.
std::optional<nlohmann::json> find_row_by_record_id(std::vector<nlohmann::json> rows,
                                                    std::string_view id);
