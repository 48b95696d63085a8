/*
 * Checks that a JSON row is found by its project id, and that an unknown id finds nothing.
 */
#include "store/projects/project_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }
std::string found(const std::optional<json>& row) { return row ? compact_json(*row) : "none"; }

TEST(RowPickers, ProjectIdPicker) {
    const char* rows = R"([{"habit_id":"h","n":1},{"habit_id":"x"},5,{"habit_id":"h","n":2},
        {"template_id":"t","record_id":"r","project_id":"p","n":3}])";
    // The search passes over rows without a project_id and the bare number 5, which is not an
    // object.
    EXPECT_EQ(find_row_by_project_id(rows_of(rows), "p").value()["n"], 3);
    EXPECT_EQ(found(find_row_by_project_id(rows_of(rows), "q")), "none");
}

}  // namespace
