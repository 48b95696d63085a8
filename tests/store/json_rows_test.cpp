#include "store/json_rows.h"

#include <gtest/gtest.h>

#include "store/json_values.h"

namespace {

using nlohmann::json;

std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }

std::string found(const std::optional<json>& row) { return row ? compact_json(*row) : "none"; }

TEST(RowPickers, FindByFieldsComparesValuesExactly) {
    const char* rows = R"([{"n":1.0,"k":"a"},{"task_id":"t","deleted_at":"2024"},
        {"task_id":"t","k":"b"},{"":"e","k":"c"}])";
    struct Case {
        const char* pattern;
        std::string expected_k;
    };
    const std::vector<Case> cases = {
        {R"({"task_id":"t","_note":"ignored","deleted_at":null})", "b"},
        {R"({"n":1})", "none"},
        {R"({"n":1.0})", "a"},
        {"{}", "a"},
        {R"({"":"e"})", "c"},
        {R"({"_only":"skipped"})", "a"},
        {R"({"task_id":"x"})", "none"},
    };
    for (const auto& c : cases) {
        auto row = find_row_by_fields(rows_of(rows), json::parse(c.pattern));
        EXPECT_EQ(row ? json_string_field(*row, "k") : "none", c.expected_k) << c.pattern;
    }
    EXPECT_EQ(found(find_row_by_fields({}, json::object())), "none");
}

TEST(RowPickers, NaturalKeysOfPlanItemsAndLabels) {
    auto rows = [] {
        return rows_of(R"([{"owner_id":"o2","name":"L","task_id":"t","execution_date":"d","k":1},
            {"owner_id":"o","name":"L","k":2},
            {"owner_id":"o","task_id":"t","execution_date":"d","k":3},
            {"owner_id":"o","task_id":"t2","k":4}])");
    };
    json label = {{"name", "L"}, {"owner_id", "other"}, {"task_id", "zzz"}};
    EXPECT_EQ(find_row_by_natural_key(rows(), "labels", "o", label).value_or(json())["k"], 2);
    EXPECT_EQ(found(find_row_by_natural_key(rows(), "Labels", "o", label)), "none");
    EXPECT_EQ(found(find_row_by_natural_key(rows(), "projects", "o", label)), "none");

    json plan = {{"task_id", "t"}, {"execution_date", "d"}};
    EXPECT_EQ(find_row_by_natural_key(rows(), "daily_plan_items", "o", plan).value()["k"], 3);
    json no_date = {{"task_id", "t2"}};  // missing on both sides counts as equal
    EXPECT_EQ(find_row_by_natural_key(rows(), "daily_plan_items", "o", no_date).value()["k"], 4);
}

TEST(RowPickers, MemberTextPickersKeepOrder) {
    const char* rows = R"([{"habit_id":"h","n":1},{"habit_id":"x"},5,{"habit_id":"h","n":2},
        {"template_id":"t","record_id":"r","project_id":"p","n":3}])";
    auto kept = rows_with_habit_id(rows_of(rows), "h");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["n"], 1);
    EXPECT_EQ(kept[1]["n"], 2);
    // A row that is not an object matches only the empty id.
    EXPECT_EQ(compact_json(rows_with_habit_id(rows_of(rows), "")),
              R"([5,{"n":3,"project_id":"p","record_id":"r","template_id":"t"}])");
    EXPECT_EQ(rows_with_template_id(rows_of(rows), "t").size(), 1u);
    EXPECT_EQ(find_row_by_record_id(rows_of(rows), "r").value()["n"], 3);
    EXPECT_EQ(find_row_by_project_id(rows_of(rows), "p").value()["n"], 3);
    EXPECT_EQ(found(find_row_by_project_id(rows_of(rows), "q")), "none");
}

TEST(RowBuilders, AchievementsAndLabels) {
    auto achievements = achievement_json(
        {{"a1", "m", "r", "2024-01-01", std::nullopt}, {"a2", "m", "r", "c", "2024-02-02"}});
    EXPECT_EQ(
        compact_json(achievements),
        R"([{"achievedAt":"2024-01-01","claimedAt":null,"id":"a1","milestone":"m","reward":"r"},)"
        R"({"achievedAt":"c","claimedAt":"2024-02-02","id":"a2","milestone":"m","reward":"r"}])");
    EXPECT_EQ(compact_json(label_json({{"l1", "工作"}})), R"([{"id":"l1","name":"工作"}])");
}

}  // namespace
