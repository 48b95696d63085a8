#include "store/sort_orders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using nlohmann::json;

std::vector<json> rows_of(const char* text) { return json::parse(text).get<std::vector<json>>(); }

std::vector<std::string> members(const std::vector<json>& rows, const char* key) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.value(key, std::string("-")));
    return out;
}

using Names = std::vector<std::string>;

TEST(SortOrders, EffectiveDateIsStableWithMissingFirst) {
    auto rows = rows_of(R"([{"effectiveDate":"2024-03-01","n":"a"},{"n":"b"},
        {"effectiveDate":"2024-01-15","n":"c1"},{"effectiveDate":"2024-01-15","n":"c2"},
        {"effectiveDate":5,"n":"d"}])");
    std::stable_sort(rows.begin(), rows.end(), compare_by_effective_date);
    EXPECT_EQ(members(rows, "n"), (Names{"b", "d", "c1", "c2", "a"}));

    auto columns = rows_of(R"([{"effective_date":"2024-03-01","n":"a"},
        {"effective_date":"2024-01-15","n":"b"}])");
    std::stable_sort(columns.begin(), columns.end(), compare_by_effective_date_column);
    EXPECT_EQ(members(columns, "n"), (Names{"b", "a"}));
}

TEST(SortOrders, ViewKeysByDueAndPriority) {
    struct Case {
        const char* rows;
        std::optional<json> mobile_filter;
        std::string query_sort;
        Names expected;
    };
    const char* due = R"([{"id":"r2","deadline":{"kind":"instant","atUtc":"2024-05-01T17:30:00Z"}},
        {"id":"r3"},{"id":"r1","deadline":{"kind":"date","date":"2024-05-02"}}])";
    const char* priority = R"([{"id":"x","priority":4},{"id":"a"},{"id":"c","priority":1},
        {"id":"d","priority":2.0}])";
    const std::vector<Case> cases = {
        {due, std::nullopt, "due", {"r1", "r2", "r3"}},
        {due, json{{"sort", "deadline"}}, "ignored", {"r1", "r2", "r3"}},
        {priority, std::nullopt, "priority", {"c", "x", "a", "d"}},
        {priority, json{{"sort", "priority"}}, "", {"c", "a", "d", "x"}},
        {R"([{"id":"b"},{"id":"a"},{"id":"c"}])", std::nullopt, "", {"a", "b", "c"}},
        {R"([{"id":"b","title":"B"},{"id":"a","title":"a"}])", std::nullopt, "title", {"a", "b"}},
    };
    for (const auto& c : cases) {
        auto rows = rows_of(c.rows);
        sort_view_rows(rows, choose_view_order(c.mobile_filter, c.query_sort), "Asia/Hong_Kong");
        EXPECT_EQ(members(rows, "id"), c.expected) << c.query_sort;
    }
}

TEST(SortOrders, UpdatedThenIdDescendsWithAbsentLast) {
    auto rows = rows_of(R"([{"id":"b","updated":"2024-05-02T10:00:00Z"},{"id":"a"},
        {"id":"c","updated":"2024-05-03T09:00:00Z"},{"id":"a2","updated":"2024-05-02T10:00:00Z"},
        {"updated":"2024-05-02T10:00:00Z","n":"no id"}])");
    std::stable_sort(rows.begin(), rows.end(), compare_by_updated_then_id);
    EXPECT_EQ(members(rows, "id"), (Names{"c", "-", "a2", "b", "a"}));
}

TEST(SortOrders, TitleThenIdPutsNullBeforeEmpty) {
    auto rows = rows_of(R"([{"id":"1","title":"a"},{"id":"2","title":"B"},{"id":"3","title":""},
        {"id":"4","title":null},{"id":"0","title":"a"}])");
    std::stable_sort(rows.begin(), rows.end(), compare_by_title_then_id);
    EXPECT_EQ(members(rows, "id"), (Names{"4", "3", "2", "0", "1"}));
}

TEST(SortOrders, KindRankAppliesHabitsFirstAndChecksLast) {
    struct Record {
        std::string kind;
    };
    std::vector<Record> batch = {{"task"},    {"habit_check"}, {"habit"},
                                 {"project"}, {"Habit"},       {"habit_checks"}};
    std::stable_sort(batch.begin(), batch.end(), compare_by_kind_rank<Record>);
    Names kinds;
    for (const auto& record : batch) kinds.push_back(record.kind);
    EXPECT_EQ(kinds, (Names{"habit", "task", "project", "Habit", "habit_checks", "habit_check"}));
}

TEST(SortOrders, RowSortKeyRules) {
    const std::string hk = "Asia/Hong_Kong";
    json row =
        json::parse(R"({"id":"t","priority":-3,"followUp":{"kind":"date","date":"2024-01-02"},
        "plan":{"atUtc":"2024-05-01T17:30:00Z"},"deadline":{"kind":"instant","atUtc":"bad"},
        "name":"n","Priority":1})");
    struct Case {
        std::string field;
        bool mobile;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"priority", false, "-3"},     {"followUp", false, "2024-01-02"},
        {"plan", false, "2024-05-02"}, {"deadline", false, "9999-99-99"},
        {"due", false, "9999-99-99"},  {"name", false, "n"},
        {"Name", false, ""},           {"", false, ""},
    };
    for (const auto& c : cases) {
        auto key = row_sort_key(row, c.field, c.mobile, hk);
        EXPECT_EQ(key.key, c.key) << c.field;
        EXPECT_EQ(key.id, "t");
    }
    for (const char* value : {"18446744073709551615", "\"1\"", "null", "1.0"}) {
        json other = {{"priority", json::parse(value)}};
        EXPECT_EQ(row_sort_key(other, "priority", false, hk).key, "9") << value;
        EXPECT_EQ(row_sort_key(other, "priority", true, hk).key, "4") << value;
    }
    EXPECT_EQ(row_sort_key(json::array(), "deadline", false, hk).key, "9999-99-99");
}

// Letter case never decides: the lower-cased titles tie and the ids decide, outside ASCII too.
TEST(SortOrders, TitlesCompareLowerCased) {
    std::vector<json> rows = json::parse(
        R"([{"id":"b","title":"Beta"},{"id":"a","title":"beta"},{"id":"d","title":"Äpfel"},)"
        R"({"id":"c","title":"äpfel"},{"id":"e","title":"ΣΊΣΥΦΟΣ"}])");
    sort_view_rows(rows, choose_view_order(std::nullopt, "title"), "Asia/Shanghai");
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(row_sort_key(rows[4], "title", false, "UTC").key, "σίσυφος");
}

TEST(SortOrders, ViewOrderChoice) {
    struct Case {
        std::optional<json> mobile_filter;
        std::string query_sort;
        bool by_updated;
        std::string field;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "updated", true, "updated"},
        {std::nullopt, "", false, ""},
        {std::nullopt, "due", false, "due"},
        {json::object(), "due", true, ""},
        {json{{"sort", 5}}, "due", true, ""},
        {json{{"sort", "updated"}}, "", true, "updated"},
        {json{{"sort", "priority"}}, "updated", false, "priority"},
    };
    for (const auto& c : cases) {
        auto order = choose_view_order(c.mobile_filter, c.query_sort);
        EXPECT_EQ(order.by_updated, c.by_updated) << c.query_sort;
        EXPECT_EQ(order.sort_field, c.field) << c.query_sort;
        EXPECT_EQ(order.has_mobile_filter, c.mobile_filter.has_value());
    }
}

}  // namespace
