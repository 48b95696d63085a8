/*
 * Checks the date arithmetic of recurring tasks without a database: which days a rule matches,
 * which version of a rule applies on a day, and which dates an expansion produces. The later tests
 * cover editing a rule: validating the edit, deciding the status of existing occurrences,
 * comparing expected versions and building the new rule. Small builders supply a daily template, a
 * rule version and an edit, and the tests change just the fields they are about. Versions are
 * passed in as a history list beside the template, whose own rule applies before the first of
 * them.
 */
#include "store/recurrence/recurrence_model.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

// For literals that are valid dates: the result is dereferenced without a check.
CalendarDay day_of(const char* text) { return *parse_date_text(text); }

// A daily template from `start`, enabled, never expanded.
RecurrenceTemplate template_from(const char* start, std::int64_t interval = 1,
                                 const char* weekdays = "[]") {
    RecurrenceTemplate row;
    row.id = "t";
    row.title = "晨跑";
    row.start_date = start;
    row.time_zone = "Asia/Shanghai";
    row.interval_days = interval;
    // Weekdays are held as JSON text; with "[]" the interval alone decides.
    row.weekdays = weekdays;
    row.enabled = true;
    return row;
}

RecurrenceRule version_from(const char* from, const char* title, bool active = true,
                            const char* weekdays = "[]") {
    RecurrenceRule rule;
    // The version is anchored on its own first day, so intervals are counted from there and not
    // from the template's start.
    rule.effective_date = from;
    rule.anchor_date = from;
    rule.title = title;
    rule.interval_days = 1;
    rule.weekdays = weekdays;
    rule.time_zone = "Asia/Shanghai";
    rule.active = active;
    return rule;
}

std::vector<std::string> texts(const std::vector<CalendarDay>& days) {
    std::vector<std::string> out;
    for (const auto day : days) out.push_back(date_text(day));
    return out;
}

TEST(OccurrenceId, IsTheUrlNameSpaceVersionFiveUuidOfTemplateAndDate) {
    const char* id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The id depends on the template and the date alone, so expanding the same day again yields
    // the same task id. These fixed values would change if the name were built differently, and
    // existing occurrences would no longer be recognised.
    EXPECT_EQ(occurrence_task_id(id, "2025-03-03"), "5307a8f5-be6b-5124-ace3-924c97b8d105");
    EXPECT_EQ(occurrence_task_id(id, "2025-03-04"), "0756bcf9-e8cd-56ce-b537-b1e75dbfd319");
}

TEST(RuleMatchesDate, AnchorWeekdaysAndIntervals) {
    struct Case {
        RecurrenceTemplate rule;
        const char* day;
        bool matches;
    };
    // 2025-03-03 is a Monday. With interval 2 from that day, the 5th is two days on and matches,
    // while the 4th does not. The 12th is exactly 7 days after the 5th but is a Wednesday, so the
    // list "[1]" rejects it. "[1.0]" holds a floating-point number, so it falls back to the
    // interval as "x" does.
    const Case cases[] = {
        {template_from("2025-03-03"), "2025-03-03", true},
        {template_from("2025-03-03"), "2025-03-04", true},
        {template_from("2025-03-03"), "2025-03-02", false},
        // Weekdays decide and the interval is ignored: every Monday.
        {template_from("2025-03-05", 7, "[1]"), "2025-03-10", true},
        {template_from("2025-03-05", 7, "[1]"), "2025-03-17", true},
        {template_from("2025-03-05", 7, "[1]"), "2025-03-12", false},
        // Before the anchor nothing matches, whatever the weekday.
        {template_from("2025-03-10", 1, "[7]"), "2025-03-09", false},
        // A list that is not unsigned integers counts as empty: the interval decides.
        {template_from("2025-03-03", 2, "x"), "2025-03-05", true},
        {template_from("2025-03-03", 2, "x"), "2025-03-04", false},
        {template_from("2025-03-03", 2, "[1,-1]"), "2025-03-05", true},
        {template_from("2025-03-03", 2, "[1.0]"), "2025-03-05", true},
        // Weekday numbers outside 1..7 keep the list non-empty but never match.
        {template_from("2025-03-03", 1, "[9]"), "2025-03-04", false},
        // An unreadable anchor or a zero interval never matches.
        {template_from("2025-3-3"), "2025-03-04", false},
        {template_from("2025-03-03", 0), "2025-03-03", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rule_matches_date(c.rule, day_of(c.day)), c.matches)
            << c.rule.start_date << " " << c.rule.weekdays << " " << c.day;
    }
}

TEST(RuleMatchesDate, WeekendsFromAWednesdayStartOnSaturdayAndTheExtendedIntervalCounts) {
    const auto weekend = template_from("2025-03-05", 7, "[6,7]");
    auto dates = expand_recurrence_dates(weekend, {}, day_of("2025-03-10"));
    ASSERT_TRUE(dates) << dates.error().text();
    // The anchor is a Wednesday, and the first matching days are the Saturday and Sunday after it.
    EXPECT_EQ(texts(*dates), (std::vector<std::string>{"2025-03-08", "2025-03-09"}));

    auto long_interval = template_from("2025-01-01", 366);
    // When the extended interval is set it replaces interval_days: day 366 no longer matches,
    // while days 400 and 800 do.
    long_interval.interval_days_extended = 400;
    EXPECT_FALSE(rule_matches_date(long_interval, day_of("2025-01-01") + days{366}));
    EXPECT_TRUE(rule_matches_date(long_interval, day_of("2025-01-01") + days{400}));
    EXPECT_TRUE(rule_matches_date(long_interval, day_of("2025-01-01") + days{800}));
}

TEST(RuleInForce, TakesTheLatestVersionStartedByTheDay) {
    const auto row = template_from("2025-01-01");
    const std::vector<RecurrenceRule> history = {version_from("2025-01-01", "一"),
                                                 version_from("2025-03-01", "二", false)};
    EXPECT_EQ(rule_in_force(row, history, day_of("2025-02-28")).title, "一");
    const auto second = rule_in_force(row, history, day_of("2025-03-01"));
    EXPECT_EQ(second.title, "二");
    // The version supplies the title, the start date and the enabled flag, the last from its
    // active field.
    EXPECT_EQ(second.start_date, "2025-03-01");
    EXPECT_FALSE(second.enabled);
    // Before every version the template's own rule applies.
    EXPECT_EQ(rule_in_force(template_from("2024-12-01"), history, day_of("2024-12-15")).title,
              "晨跑");

    // An inactive version stops the dates from its first day on.
    auto dates = expand_recurrence_dates(row, history, day_of("2025-03-05"));
    ASSERT_TRUE(dates);
    // 31 days of January and 28 of February; the inactive version takes over on the 1st of March.
    EXPECT_EQ(dates->size(), 59u);
    EXPECT_EQ(date_text(dates->back()), "2025-02-28");
}

TEST(ExpandRecurrenceDates, AgreesDayByDayWithTheRuleInForce) {
    // Versions in text order, one of them not a canonical date ("2025-3-01" sorts after every
    // 2025 date), another inactive.
    auto row = template_from("2024-12-30", 3, "[]");
    const std::vector<RecurrenceRule> history = {
        version_from("2025-01-06", "一", true, "[1,5]"), version_from("2025-02-01", "二", false),
        version_from("2025-02-10", "三", true, "x"), version_from("2025-3-01", "四", true, "[2]")};
    const CalendarDay through = day_of("2026-01-31");
    auto dates = expand_recurrence_dates(row, history, through);
    ASSERT_TRUE(dates);
    std::vector<CalendarDay> expected;
    // The slow but plain answer: ask for the rule of each day in turn and test that day against
    // it. The expansion must give the same list.
    for (CalendarDay day = day_of("2024-12-30"); day <= through; day += days{1}) {
        const auto rule = rule_in_force(row, history, day);
        if (rule.enabled && rule_matches_date(rule, day)) expected.push_back(day);
    }
    EXPECT_EQ(texts(*dates), texts(expected));
    // Versions are compared as text, so "2025-3-01" comes into force only once the day's text
    // passes it, in 2026. Its anchor cannot be read either, so it matches no day.
    EXPECT_EQ(rule_in_force(row, history, day_of("2026-01-01")).title, "四");

    // The count agrees with the list from any mark to any end.
    for (const char* mark : {"", "2025-01-07", "2025-02-09", "2025-12-31"}) {
        auto from = row;
        if (*mark) from.expanded_through = mark;
        // The spans lie around a full week and reach far past it. With the mark at 2025-12-31 all
        // but the last end before the mark, so the list must be empty and the count 0.
        for (int span : {0, 1, 6, 7, 8, 40, 400}) {
            const CalendarDay end = day_of("2025-01-07") + days{span};
            const auto listed = expand_recurrence_dates(from, history, end);
            const auto counted = count_recurrence_dates(from, history, end);
            ASSERT_TRUE(listed && counted);
            EXPECT_EQ(*counted, static_cast<std::int64_t>(listed->size())) << mark << " " << span;
        }
    }
}

TEST(ExpandRecurrenceDates, StartsAfterTheMarkAndStaysInsideTheCalendar) {
    auto row = template_from("2025-01-01");
    // The mark is the last day already expanded, so the next expansion begins on the 11th.
    row.expanded_through = "2025-01-10";
    auto covered = expand_recurrence_dates(row, {}, day_of("2025-01-10"));
    ASSERT_TRUE(covered);
    // Nothing left to expand is a success with an empty list, not an error.
    EXPECT_TRUE(covered->empty());
    auto next = expand_recurrence_dates(row, {}, day_of("2025-01-12"));
    ASSERT_TRUE(next);
    EXPECT_EQ(texts(*next), (std::vector<std::string>{"2025-01-11", "2025-01-12"}));
    // A stopped template's own rule gives nothing.
    row.enabled = false;
    EXPECT_TRUE(expand_recurrence_dates(row, {}, day_of("2025-01-12"))->empty());

    // The last day of the calendar is reached, never passed.
    auto last = template_from("9999-12-30");
    auto end = expand_recurrence_dates(last, {}, day_of("9999-12-31"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->size(), 2u);
    // With the last calendar day already expanded, there is no following day to start from, so
    // this is an error, unlike the covered range above.
    last.expanded_through = "9999-12-31";
    auto past = expand_recurrence_dates(last, {}, day_of("9999-12-31"));
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().text(), "日期超出范围");
    EXPECT_EQ(add_days(day_of("9999-12-31"), 1).error().text(), "日期超出范围");
    EXPECT_EQ(add_days(day_of("0000-01-01"), -1).error().text(), "日期超出范围");

    // Matching a single day treats an unreadable start as no match, but expansion reports it as an
    // error.
    auto unreadable = template_from("2025-3-1");
    EXPECT_EQ(expand_recurrence_dates(unreadable, {}, day_of("2025-03-05")).error().text(),
              "Expected an ISO calendar date");
}

TEST(OccurrenceStatus, WhatAnEditedRuleDoesToOneOccurrence) {
    // Mondays from 2025-03-10.
    const auto rule = template_from("2025-03-10", 1, "[1]");
    struct Case {
        const char* key;
        bool exception;
        const char* status;
        bool overwrite;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"2025-03-17", false, "completed", true, std::nullopt},
        {"2025-03-17", false, "cancelled", false, "todo"},
        {"2025-03-17", false, "todo", false, "todo"},
        {"2025-03-18", true, "in_progress", false, std::nullopt},
        {"2025-03-18", true, "in_progress", true, "cancelled"},
        {"2025-03-17", true, "in_progress", true, "in_progress"},
        {"2025-03-09", false, "todo", true, std::nullopt},  // before the anchor
        {"2025-03-18", false, "todo", false, "cancelled"},
    };
    for (const auto& c : cases) {
        auto status = occurrence_status(rule, c.key, c.exception, c.status, c.overwrite);
        ASSERT_TRUE(status) << status.error().text();
        EXPECT_EQ(*status, c.result) << c.key << " " << c.status;
    }
    EXPECT_EQ(occurrence_status(rule, "2025-3-18", false, "todo", false).error().text(),
              "Expected an ISO calendar date");
}

RecurrenceEdit edit_from(const char* effective) {
    RecurrenceEdit edit;
    edit.id = "t";
    edit.expected_version = 0;
    edit.effective_date = effective;
    // The blanks around the title are deliberate: the edited rule must come out trimmed.
    edit.title = " 晨跑2 ";
    edit.interval_days = 1;
    edit.weekdays = {3};
    edit.time_zone = "Asia/Shanghai";
    return edit;
}

TEST(ValidateRecurrenceRule, ChecksInOrderWithTodayInTheEditsZone) {
    const char* sentence =
        "USER:生效日期应在明天起且不早于模板开始日（不晚于2200年），并填写有效规则";
    const auto row = template_from("2025-03-03");
    // 2025-03-10T20:00:00Z is already 03-11 in Shanghai, still 03-10 in London.
    const char* at = "2025-03-10T20:00:00Z";
    auto expect_text = [&](const RecurrenceEdit& edit, const RecurrenceTemplate& on,
                           const std::string& text) {
        // An empty expected text means that the edit must be accepted.
        auto checked = validate_recurrence_rule(on, edit, at);
        if (text.empty()) {
            EXPECT_TRUE(checked) << checked.error().text();
        } else {
            ASSERT_FALSE(checked) << edit.effective_date;
            EXPECT_EQ(checked.error().text(), text) << edit.effective_date;
        }
    };
    expect_text(edit_from("2025-03-12"), row, "");
    // The 11th is already today in Shanghai, and an edit may start tomorrow at the earliest. In
    // London the same instant is still the 10th, so there the 11th passes.
    expect_text(edit_from("2025-03-11"), row, sentence);
    auto london = edit_from("2025-03-11");
    london.time_zone = "Europe/London";
    expect_text(london, row, "");
    // Zone names are matched with their exact case.
    auto lower_case = edit_from("2025-03-12");
    lower_case.time_zone = "asia/shanghai";
    expect_text(lower_case, row, "USER:无效时区");
    // The zone is checked before the date's form, which comes before the versions.
    auto bad_date = edit_from("2025-3-12");
    auto stale = row;
    stale.version = 3;
    expect_text(bad_date, stale, "Expected an ISO calendar date");
    // This date would be refused as well, so the conflict shows that the version is checked before
    // the date's range.
    expect_text(edit_from("2025-03-11"), stale, "STATE_CONFLICT");
    auto stopped = row;
    stopped.enabled = false;
    // A stopped template gives the same conflict, even with the right version and a good date.
    expect_text(edit_from("2025-03-12"), stopped, "STATE_CONFLICT");

    // The 12th is tomorrow but lies before the template's start on the 13th.
    expect_text(edit_from("2025-03-12"), template_from("2025-03-13"), sentence);
    expect_text(edit_from("2201-01-01"), row, sentence);
    expect_text(edit_from("2200-12-31"), row, "");
    auto blank = edit_from("2025-03-12");
    // The ideographic space counts as blank too, so nothing is left of this title.
    blank.title = "\u3000 ";
    expect_text(blank, row, sentence);
    auto long_title = edit_from("2025-03-12");
    // 501 characters as given and 499 once trimmed; the refusal shows that the length is judged
    // before trimming.
    long_title.title = std::string(499, 'a') + "  ";
    expect_text(long_title, row, sentence);
    auto interval = edit_from("2025-03-12");
    interval.interval_days = 3651;
    expect_text(interval, row, sentence);
    auto weekday = edit_from("2025-03-12");
    // Weekdays run from 1 to 7, so 0 is refused here, whereas matching would just find no day for
    // such a number.
    weekday.weekdays = {0};
    expect_text(weekday, row, sentence);
}

TEST(CheckExpectedVersions, EveryTaskOnceInAnyOrder) {
    std::vector<OccurrenceTask> tasks(2);
    tasks[0].id = "a";
    tasks[0].version = 1;
    tasks[1].id = "b";
    EXPECT_TRUE(check_expected_versions(tasks, {{"b", 0}, {"a", 1}}));
    // A task missing from the expected list is a conflict, even when the listed one is right.
    EXPECT_EQ(check_expected_versions(tasks, {{"a", 1}}).error().text(), "STATE_CONFLICT");
    EXPECT_EQ(check_expected_versions(tasks, {{"a", 0}, {"b", 0}}).error().text(),
              "STATE_CONFLICT");
    // The repeated entry is refused although each pair agrees with its task.
    EXPECT_EQ(check_expected_versions(tasks, {{"a", 1}, {"b", 0}, {"b", 0}}).error().text(),
              "STATE_CONFLICT");
    EXPECT_TRUE(check_expected_versions({}, {}));
}

TEST(EditedRule, TakesTheEditsRuleFromItsDate) {
    auto row = template_from("2025-03-03", 1, "[1,3]");
    // A leftover extended interval would override the new one, so the edit must replace both
    // fields with 400.
    row.interval_days_extended = 1;
    auto edit = edit_from("2025-03-11");
    edit.weekdays = {3, 1, 3};
    edit.interval_days = 400;
    const auto rule = edited_rule(row, edit);
    EXPECT_EQ(rule.title, "晨跑2");
    EXPECT_EQ(rule.start_date, "2025-03-11");
    // The weekdays keep the order and the repeat they were given with.
    EXPECT_EQ(rule.weekdays, "[3,1,3]");
    EXPECT_EQ(rule.interval_days, 400);
    EXPECT_EQ(rule.interval_days_extended, 400);
    EXPECT_EQ(rule.id, "t");
}

}  // namespace
