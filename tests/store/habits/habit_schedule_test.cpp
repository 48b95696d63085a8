#include "store/habits/habit_schedule.h"

#include <gtest/gtest.h>

#include "store/database.h"
#include "store/store_fixture.h"

namespace {

using namespace date::literals;

HabitScheduleRow daily_rule(std::string from, std::optional<std::string> until = std::nullopt) {
    HabitScheduleRow row;
    row.habit_id = "H";
    row.effective_from = std::move(from);
    row.effective_until = std::move(until);
    row.frequency = "daily";
    row.weekdays = "[]";
    row.weekly_target = 1;
    return row;
}

TEST(HabitRule, AcceptsAndSortsValidRules) {
    auto sorted = validate_habit_rule("weekdays", {5, 1, 3}, 1);
    ASSERT_TRUE(sorted);
    EXPECT_EQ(*sorted, (std::vector<std::uint32_t>{1, 3, 5}));
    auto empty_daily = validate_habit_rule("daily", {}, 7);
    ASSERT_TRUE(empty_daily);
    EXPECT_TRUE(empty_daily->empty());
    EXPECT_TRUE(validate_habit_rule("weekly", {7, 2}, 3));
}

TEST(HabitRule, RefusesEveryBadPartWithOneText) {
    struct Case {
        const char* frequency;
        std::vector<std::uint32_t> weekdays;
        std::int64_t target;
    };
    const Case cases[] = {
        {"weekdays", {1, 1}, 1}, {"weekdays", {}, 1}, {"daily", {0}, 1}, {"daily", {8}, 1},
        {"daily", {}, 0},        {"daily", {}, 8},    {"Weekly", {}, 1}, {"daily ", {}, 1},
    };
    for (const auto& c : cases) {
        auto result = validate_habit_rule(c.frequency, c.weekdays, c.target);
        ASSERT_FALSE(result) << c.frequency;
        EXPECT_EQ(result.error().text(), "USER:请选择有效频率、星期和周目标") << c.frequency;
    }
}

TEST(HabitDue, RangeEndIsExclusive) {
    const auto rule = daily_rule("2025-03-03", "2025-03-10");
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 3));
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 9));
    EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 10));
    EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 2));
}

TEST(HabitDue, IntervalCountsFromTheStart) {
    auto rule = daily_rule("2025-03-03");
    rule.interval_days = 3;
    for (auto day : {2025_y / 3 / 3, 2025_y / 3 / 6, 2025_y / 3 / 9}) {
        EXPECT_TRUE(habit_due_on(rule, day));
    }
    EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 4));
    rule.interval_days = 1;
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 4));
    // A start that does not read makes an interval rule never due.
    rule.interval_days = 3;
    rule.effective_from = "2025-3-3";
    EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 6));
}

TEST(HabitDue, WeekdaysAreIsoNumbers) {
    auto rule = daily_rule("2025-01-01");
    rule.frequency = "weekdays";
    rule.weekdays = "[1,3]";
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 3));   // Monday
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 5));   // Wednesday
    EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 9));  // Sunday
    rule.weekdays = "[7]";
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 9));
    for (const char* unreadable : {"x", "[1,\"3\"]", "{}", ""}) {
        rule.weekdays = unreadable;
        EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 3)) << unreadable;
    }
    rule.frequency = "weekly";
    EXPECT_TRUE(habit_due_on(rule, 2025_y / 3 / 9));
}

// The stored list is read the same whether it is in the form this program writes or another
// form of JSON that a sync peer may have written.
TEST(HabitDue, WeekdayTextsReadAsTheirJson) {
    auto rule = daily_rule("2025-01-01");
    rule.frequency = "weekdays";
    const std::pair<const char*, bool> cases[] = {
        {"[1,3]", true},   {"[ 1 , 3 ]", true}, {"[3,1]", true},  {"[1]", true},
        {"[01]", false},   {"[1,]", false},     {"[,1]", false},  {"[11]", false},
        {"[1,,3]", false}, {"[]", false},       {"[1.0]", false}, {"[1", false},
        {"1]", false},     {"[1.5,1]", false},  {"[2,1]", true},  {"[-6,1]", true},
    };
    for (const auto& [text, due_monday] : cases) {
        rule.weekdays = text;
        EXPECT_EQ(habit_due_on(rule, 2025_y / 3 / 3), due_monday) << text;
    }
}

TEST(HabitDue, PausedIsNeverDueYetStaysInForce) {
    auto rule = daily_rule("2025-03-03");
    rule.paused = true;
    EXPECT_FALSE(habit_due_on(rule, 2025_y / 3 / 4));
    const std::vector<HabitScheduleRow> rows{rule};
    const auto* found = schedule_in_force(rows, "H", 2025_y / 3 / 4);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->paused);
}

TEST(HabitSchedules, VersionInForceAndOverDays) {
    auto first = daily_rule("2025-03-01", "2025-03-05");
    auto second = daily_rule("2025-03-05");
    second.version = 1;
    auto other = daily_rule("2025-01-01");
    other.habit_id = "G";
    other.version = 9;
    const std::vector<HabitScheduleRow> rows{other, first, second};

    EXPECT_EQ(schedule_in_force(rows, "H", 2025_y / 2 / 28), nullptr);
    EXPECT_EQ(schedule_in_force(rows, "H", 2025_y / 3 / 4)->version, 0);
    EXPECT_EQ(schedule_in_force(rows, "H", 2025_y / 3 / 5)->version, 1);

    EXPECT_EQ(schedule_versions_over_days(rows, "H", 2025_y / 3 / 1, 0, 7),
              (std::set<std::int64_t>{0, 1}));
    EXPECT_EQ(schedule_versions_over_days(rows, "H", 2025_y / 3 / 1, 0, 4),
              (std::set<std::int64_t>{0}));
    EXPECT_EQ(schedule_versions_over_days(rows, "H", 2025_y / 2 / 20, 0, 5),
              (std::set<std::int64_t>{}));
    EXPECT_TRUE(schedule_versions_over_days(rows, "H", 2025_y / 3 / 1, 3, 3).empty());
}

TEST(HabitSchedules, CalendarDateIsStrict) {
    EXPECT_EQ(parse_calendar_date("2025-02-30").error().text(), "Invalid calendar date");
    EXPECT_EQ(parse_calendar_date("2025-2-3").error().text(), "Expected an ISO calendar date");
    auto day = parse_calendar_date("2024-02-29");
    ASSERT_TRUE(day);
    EXPECT_EQ(*day, 2024_y / 2 / 29);
}

TEST(HabitSchedules, DecodesRowsByColumnName) {
    store_test::TempDir dir;
    auto database = store_test::open_database(dir / "rows.db");
    auto connection = database->acquire();
    ASSERT_TRUE(connection);
    auto select = connection->prepare(
        "SELECT 'Asia/Shanghai' AS time_zone, 3 AS interval_days, 1 AS paused, 2 AS "
        "weekly_target, '[1,3]' AS weekdays, 'weekdays' AS frequency, NULL AS effective_until, "
        "'2026-01-01' AS effective_from, 4 AS version, 'H' AS habit_id");
    ASSERT_TRUE(select);
    ASSERT_TRUE(select->step_one());
    auto row = decode_habit_schedule_row(*select);
    ASSERT_TRUE(row) << row.error().text();
    EXPECT_EQ(row->habit_id, "H");
    EXPECT_EQ(row->version, 4);
    EXPECT_EQ(row->effective_from, "2026-01-01");
    EXPECT_FALSE(row->effective_until);
    EXPECT_EQ(row->weekdays, "[1,3]");
    EXPECT_EQ(row->weekly_target, 2);
    EXPECT_TRUE(row->paused);
    EXPECT_EQ(row->interval_days, 3);
    EXPECT_EQ(row->time_zone, "Asia/Shanghai");

    auto missing = connection->prepare("SELECT 'H' AS habit_id");
    ASSERT_TRUE(missing);
    ASSERT_TRUE(missing->step_one());
    EXPECT_FALSE(decode_habit_schedule_row(*missing));

    auto entry = connection->prepare(
        "SELECT 'H' AS habit_id, '2026-01-05' AS local_date, NULL AS status, '' AS note, "
        "'UTC' AS timezone, '2026-01-05T08:00:00Z' AS occurred_at, 0 AS schedule_version, "
        "2 AS version");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->step_one());
    auto check = decode_habit_check_row(*entry);
    ASSERT_TRUE(check) << check.error().text();
    EXPECT_FALSE(check->status);
    EXPECT_EQ(check->timezone, "UTC");
    EXPECT_EQ(check->version, 2);

    auto wrong_type = connection->prepare(
        "SELECT 'H' AS habit_id, '2026-01-05' AS local_date, 5 AS status, '' AS note, "
        "'UTC' AS timezone, 'x' AS occurred_at, 0 AS schedule_version, 2 AS version");
    ASSERT_TRUE(wrong_type);
    ASSERT_TRUE(wrong_type->step_one());
    EXPECT_FALSE(decode_habit_check_row(*wrong_type));
}

}  // namespace
