#pragma once
// Picking the rows of one recurrence template out of a row list.
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

// The rows whose member text "template_id" equals `id`, in order; a row that is not an object
// has "" for every member text.
std::vector<nlohmann::json> rows_with_template_id(std::vector<nlohmann::json> rows,
                                                  std::string_view id);
