/*
 * Narrows JSON rows to one habit through the shared member-text filter.
 */
#include "store/habits/habit_rows.h"

#include "store/json_values.h"

namespace {
using nlohmann::json;
}  // namespace

std::vector<json> rows_with_habit_id(std::vector<json> rows, std::string_view id) {
    return rows_with_member_text(std::move(rows), "habit_id", id);
}
