/*
 * Finds a project's first row in a JSON list by one fixed member name.
 */
#include "store/projects/project_rows.h"

#include "store/json_values.h"

namespace {
using nlohmann::json;
}  // namespace

std::optional<json> find_row_by_project_id(std::vector<json> rows, std::string_view id) {
    return first_row_with_member_text(std::move(rows), "project_id", id);
}
