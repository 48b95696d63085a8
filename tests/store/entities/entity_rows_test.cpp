/*
 * Checks the functions that pick one row out of a list of JSON rows and those that turn stored
 * rows into entities. The pickers are given small row lists in which several rows nearly match,
 * and a marker field, "k" or "n", tells which one was chosen. The parser and the clone are checked
 * on what they return and on staying independent of their source.
 */
#include "store/entities/entity_rows.h"

#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/entities/entity_payloads.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }
// "none" stands for no match, so a missing row can be compared as text like a found one.
std::string found(const std::optional<json>& row) { return row ? compact_json(*row) : "none"; }

TEST(RowPickers, FindByFieldsComparesValuesExactly) {
    const char* rows = R"([{"n":1.0,"k":"a"},{"task_id":"t","deleted_at":"2024"},
        {"task_id":"t","k":"b"},{"":"e","k":"c"}])";
    struct Case {
        const char* pattern;
        std::string expected_k;
    };
    // In the first pattern the null deleted_at matches a row without that field, so the row
    // deleted in "2024" is passed over for "b", and "_note" is skipped for its underscore. 1 does
    // not match a stored 1.0, and a pattern with nothing left to compare takes the first row. The
    // empty field name is compared like others.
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
    // A lambda, so each search gets a fresh list.
    auto rows = [] {
        return rows_of(R"([{"owner_id":"o2","name":"L","task_id":"t","execution_date":"d","k":1},
            {"owner_id":"o","name":"L","k":2},
            {"owner_id":"o","task_id":"t","execution_date":"d","k":3},
            {"owner_id":"o","task_id":"t2","k":4}])");
    };
    json label = {{"name", "L"}, {"owner_id", "other"}, {"task_id", "zzz"}};
    // The owner is the argument "o", not the label's own "other". Row 1 has the right name but
    // belongs to "o2", so row 2 is found.
    EXPECT_EQ(find_row_by_natural_key(rows(), "labels", "o", label).value_or(json())["k"], 2);
    // Table names are matched with their case, and a table without a natural key, such as projects
    // below, finds nothing.
    EXPECT_EQ(found(find_row_by_natural_key(rows(), "Labels", "o", label)), "none");
    EXPECT_EQ(found(find_row_by_natural_key(rows(), "projects", "o", label)), "none");

    json plan = {{"task_id", "t"}, {"execution_date", "d"}};
    // Row 1 has the same task and date under another owner, which leaves row 3.
    EXPECT_EQ(find_row_by_natural_key(rows(), "daily_plan_items", "o", plan).value()["k"], 3);
    json no_date = {{"task_id", "t2"}};  // missing on both sides counts as equal
    EXPECT_EQ(find_row_by_natural_key(rows(), "daily_plan_items", "o", no_date).value()["k"], 4);
}

TEST(RowParsers, EntitiesFromRows) {
    auto entities = entity_from_row<Entity>({{"e1", "task", 3, R"({"b":1})", true, "c", "u"}});
    ASSERT_TRUE(entities) << entities.error().text();
    ASSERT_EQ(entities->size(), 1u);
    const Entity& e = (*entities)[0];
    EXPECT_EQ(e.id, "e1");
    EXPECT_EQ(e.kind, "task");
    EXPECT_EQ(e.version, 3);
    EXPECT_EQ(compact_json(e.data), R"({"b":1})");
    EXPECT_TRUE(e.deleted);
    EXPECT_EQ(e.created_at, "c");
    EXPECT_EQ(e.updated_at, "u");

    // One unreadable row fails the whole call: the good "e1" is not returned, and the error is the
    // JSON parser's own.
    auto failed = entity_from_row<Entity>(
        {{"e1", "task", 3, "{}", false, "c", "u"}, {"e2", "task", 1, "{", false, "c", "u"}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text(), payload::parse_json_text("{").error());

    Entity original = (*entities)[0];
    Entity copy = clone_entity_record(original);
    // Changing the original after the clone shows that the nested JSON was copied too, not shared.
    original.data["b"] = 2;
    original.id = "changed";
    EXPECT_EQ(copy.id, "e1");
    EXPECT_EQ(compact_json(copy.data), R"({"b":1})");
    EXPECT_EQ(copy.updated_at, "u");
}

TEST(RowPickers, EntityRowBySettingsOwnerOrId) {
    auto rows = [] {
        return rows_of(R"([{"id":"a","owner_id":"me","n":1},{"id":"x","n":2},{"id":"x","n":3}])");
    };
    Entity settings;
    settings.id = "x";
    settings.kind = "settings";
    // Settings are found by owner, so the id "x" is ignored; another kind goes by id and takes the
    // first of the two "x" rows.
    EXPECT_EQ(find_entity_row(rows(), settings, "me").value()["n"], 1);
    Entity task = settings;
    task.kind = "task";
    EXPECT_EQ(find_entity_row(rows(), task, "me").value()["n"], 2);
    task.id = "none";
    EXPECT_FALSE(find_entity_row(rows(), task, "me"));
}

}  // namespace
