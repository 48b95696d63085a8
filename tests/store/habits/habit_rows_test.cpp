#include "store/habits/habit_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }

TEST(RowPickers, HabitIdPickerKeepsOrder) {
    const char* rows = R"([{"habit_id":"h","n":1},{"habit_id":"x"},5,{"habit_id":"h","n":2},
        {"template_id":"t","record_id":"r","project_id":"p","n":3}])";
    auto kept = rows_with_habit_id(rows_of(rows), "h");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["n"], 1);
    EXPECT_EQ(kept[1]["n"], 2);
    // A row that is not an object matches only the empty id.
    EXPECT_EQ(compact_json(rows_with_habit_id(rows_of(rows), "")),
              R"([5,{"n":3,"project_id":"p","record_id":"r","template_id":"t"}])");
}

}  // namespace
