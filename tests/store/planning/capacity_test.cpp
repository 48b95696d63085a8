#include "store/planning/capacity.h"

#include <gtest/gtest.h>

#include "store/planning/planning_fixture.h"

namespace {

constexpr const char* kO7 = "6f1c1f1e-0000-4000-8000-000000000007";
constexpr const char* kO8 = "6f1c1f1e-0000-4000-8000-000000000008";

CapacityCommand capacity(std::string op, std::int64_t version, std::optional<std::int64_t> minutes,
                         std::string date = "2026-01-06") {
    return CapacityCommand{std::move(op), std::move(date), "2026-01-05T10:00:00.000Z", version,
                           minutes};
}

class Capacity : public planning_test::WorkspaceFixture {
  protected:
    std::string set(const CapacityCommand& command) {
        auto result = set_day_capacity(db_, command);
        return result ? "ok" : result.error().text();
    }
    std::string load(const char* date) {
        auto summary = read_day_load(db_, date);
        if (!summary) return summary.error().text();
        return (summary->capacity_minutes ? std::to_string(*summary->capacity_minutes) : "~") +
               "|" + std::to_string(summary->capacity_version) + "|" +
               std::to_string(summary->estimated_minutes) + "|" +
               std::to_string(summary->unknown_count);
    }
};

TEST_F(Capacity, VersionedCapacityWithItsEvents) {
    ASSERT_EQ(set(capacity(kO7, 0, 480)), "ok");
    EXPECT_EQ(text("SELECT minutes||'|'||version FROM day_preferences"), "480|1");
    EXPECT_EQ(
        text("SELECT id||'|'||kind||'|'||payload FROM day_events"),
        std::string(kO7) +
            R"(|capacity_changed|{"before":null,"command":{"date":"2026-01-06","expectedVersion":0,"minutes":480,"occurredAt":"2026-01-05T10:00:00.000Z","operationId":")" +
            kO7 + R"("}})");
    EXPECT_EQ(
        text("SELECT kind||'|'||payload FROM sync_outbox"),
        std::string(R"(set_capacity|{"operationId":")") + kO7 +
            R"(","date":"2026-01-06","occurredAt":"2026-01-05T10:00:00.000Z","expectedVersion":0,"minutes":480})");
    ASSERT_EQ(set(capacity(kO7, 0, 480)), "ok");  // replay
    EXPECT_EQ(number("SELECT count(*) FROM day_events"), 1);

    ASSERT_EQ(set(capacity(kO8, 1, std::nullopt)), "ok");
    EXPECT_TRUE(
        text("SELECT payload FROM day_events WHERE id='" + std::string(kO8) + "'")
            .starts_with(
                R"({"before":[480,1],"command":{"date":"2026-01-06","expectedVersion":1,"minutes":null,)"));
    EXPECT_EQ(load("2026-01-06"), "~|2|0|0");
}

TEST_F(Capacity, RefusalsWriteNothing) {
    const std::pair<CapacityCommand, const char*> cases[] = {
        {capacity(kO7, 0, -1), "Invalid capacity"},
        {capacity(kO7, 0, 1441), "Invalid capacity"},
        {capacity(kO7, -1, 10), "Invalid capacity"},
        {capacity(kO7, 1, 10), "STATE_CONFLICT"},
        {capacity(kO7, 0, 10, "2026-02-30"), "Invalid calendar date"},
        {capacity(kO7, 0, 10, "2026-2-3"), "Expected an ISO calendar date"},
        {capacity("x", 0, 10), "Invalid operation identifier"},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(set(command), expected);
    EXPECT_EQ(number("SELECT count(*) FROM day_preferences"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 0);
    EXPECT_EQ(set(capacity(kO7, 0, 0)), "ok");
    EXPECT_EQ(set(capacity(kO8, 1, 1440)), "ok");
}

TEST_F(Capacity, LoadCountsTheDaysLiveItems) {
    EXPECT_EQ(load("2026-01-09"), "~|0|0|0");
    const char* day = "2026-01-09";
    add_task("a");
    add_item("Pa", "a", day, ",estimated_minutes", ",30");
    add_task("b");
    add_item("Pb", "b", day);
    add_task("c");
    add_item("Pc", "c", day, ",estimated_minutes", ",15");
    sql("UPDATE tasks SET status='completed' WHERE id='c'");
    add_task("w", ",waiting", ",1");
    add_item("Pw", "w", day, ",estimated_minutes", ",5");
    add_task("d");
    add_item("Pd", "d", day, ",estimated_minutes", ",60");
    sql("UPDATE tasks SET status='cancelled' WHERE id='d'");
    add_task("e");
    add_item("Pe", "e", day, ",estimated_minutes", ",20");
    sql("UPDATE tasks SET deleted_at='2026-01-05T00:00:00Z' WHERE id='e'");
    add_task("f");
    add_item("Pf", "f", day, ",estimated_minutes,removed", ",20,1");
    add_task("g");
    add_item("Pg", "g", day, ",estimated_minutes,is_summary", ",20,1");
    add_task("h");
    add_item("Ph", "h", "2026-01-10", ",estimated_minutes", ",20");
    EXPECT_EQ(load(day), "~|0|50|1");
    EXPECT_EQ(load("2026-02-30"), "Invalid calendar date");
}

}  // namespace
