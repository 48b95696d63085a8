/*
 * Runs a mixed JSON array through rows_with_template_id and expects one row for "t": only the last
 * object has that template_id, and the bare 5 is skipped.
 */
#include "store/recurrence/recurrence_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }

TEST(RowPickers, TemplateIdPicker) {
    const char* rows = R"([{"habit_id":"h","n":1},{"habit_id":"x"},5,{"habit_id":"h","n":2},
        {"template_id":"t","record_id":"r","project_id":"p","n":3}])";
    EXPECT_EQ(rows_with_template_id(rows_of(rows), "t").size(), 1u);
}

}  // namespace
