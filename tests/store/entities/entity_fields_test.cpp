/*
 * Checks how stored rows and entity data become the JSON members of an entity, with literal inputs
 * and no database. The first tests cover the small converters: time values to local dates, weekday
 * lists, intervals, review texts and output references. The RuleHistory tests then cover the
 * builders whose entries show the same weekday and interval rules, first one row at a time and
 * then as sorted histories written into an entity's data. Most comparisons use compact JSON text,
 * so a missing member, a null and a number held in another form all count as differences. Object
 * keys come out in alphabetical order, and the expected texts are written that way.
 */
#include "store/entities/entity_fields.h"

#include <gtest/gtest.h>

#include "store/entities/rule_history.h"
#include "store/json_values.h"

namespace {

using nlohmann::json;

// Fallback zone at UTC+8, so 17:30Z is already 01:30 of the next day. An instant without a usable
// zone therefore shows whether the fallback was applied: 2024-05-02 with it, 2024-05-01 in plain
// UTC.
constexpr const char* kZone = "Asia/Hong_Kong";

// The kind is matched by exact case, and a "date" member is answered as it stands, even the number
// 5 and even beside an atUtc. Only an instant without a date is converted to the local day of its
// zone.
TEST(EntityFields, TimeValueLocalDate) {
    // A displayTimezone that is not text falls back to the given zone, but a text that is no
    // accepted name, wrong case included, gives null. The time needs both seconds and an offset.
    // 02:30+09:00 is 17:30Z of the day before and returns to May 2 in Tokyo. Second 60 does not
    // roll over: 15:59:60Z is still May 1 at UTC+8, although 16:00:00Z would be May 2.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":"Asia/Tokyo","kind":"instant"})",
         R"("2024-05-02")"},
        {R"({"atUtc":"2024-05-02T02:30:00+09:00","displayTimezone":"Asia/Tokyo","kind":"instant"})",
         R"("2024-05-02")"},
        {R"({"atUtc":"2024-05-01T17:30:00Z","kind":"instant"})", R"("2024-05-02")"},
        {R"({"atUtc":"2024-05-01 15:59:59Z","kind":"instant"})", R"("2024-05-01")"},
        {R"({"atUtc":"2024-05-01T15:59:60Z","kind":"instant"})", R"("2024-05-01")"},
        {R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":"UTC","kind":"instant"})",
         R"("2024-05-01")"},
        {R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":"asia/tokyo","kind":"instant"})",
         "null"},
        {R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":"localtime","kind":"instant"})",
         "null"},
        {R"({"atUtc":"2024-05-01T17:30:00Z","displayTimezone":5,"kind":"instant"})",
         R"("2024-05-02")"},
        {R"({"atUtc":"2024-05-01T17:30Z","kind":"instant"})", "null"},
        {R"({"atUtc":"2024-05-01T17:30:00","kind":"instant"})", "null"},
        {R"({"kind":"instant"})", "null"},
        {R"({"kind":"Instant","atUtc":"2024-05-01T17:30:00Z"})", "null"},
        {R"({"kind":"instant","date":5})", "5"},
        {R"({"kind":"instant","date":"x","atUtc":"2024-05-01T17:30:00Z"})", R"("x")"},
        {R"({"kind":"date","date":null})", "null"},
        {R"({"kind":"date","date":"2024-05-01"})", R"("2024-05-01")"},
        {R"({"kind":"date"})", "null"},
        {"null", "null"},
        {R"("x")", "null"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(compact_json(time_value_local_date(json::parse(value), kZone)), expected)
            << value;
}

// Integers are reduced by a remainder of 7 that keeps the sign: 7 gives 0, 8 gives 1, -1 stays -1
// and -7 gives 0. Order and duplicates are kept, so [7,7] becomes [0,0]. Elements that are no
// integers do not drop out of the list; each comes out as 1 here.
TEST(EntityFields, WeekdaysFromStoredTexts) {
    // The list is expected as JSON text inside a string. A real JSON array in the member is not
    // read and gives an empty list, as do text that does not parse and text that holds an object.
    const std::vector<std::pair<json, const char*>> cases = {
        {"[1,2,3,4,5]", "[1,2,3,4,5]"},
        {"[6,7]", "[6,0]"},
        {"[7,7]", "[0,0]"},
        {"[0]", "[0]"},
        {"[8]", "[1]"},
        {"[-1]", "[-1]"},
        {"[-7]", "[0]"},
        {"[\"a\",1.5,null]", "[1,1,1]"},
        {json::array({1, 2}), "[]"},
        {"x", "[]"},
        {"{}", "[]"},
    };
    for (const auto& [weekdays, expected] : cases)
        EXPECT_EQ(compact_json(entity_weekdays_from_stored(json{{"weekdays", weekdays}})), expected)
            << weekdays.dump();
    // A row without the member gives the same empty list as one with unusable text.
    EXPECT_EQ(compact_json(entity_weekdays_from_stored(json::object())), "[]");
}

// A text member may hold any JSON value, a bare number included. A member that is not text gives
// null instead of being passed through.
TEST(EntityFields, JsonTextMembersAndIntervals) {
    EXPECT_EQ(compact_json(parse_json_text_member("{\"a\":1}")), R"({"a":1})");
    EXPECT_EQ(compact_json(parse_json_text_member("5")), "5");
    EXPECT_EQ(compact_json(parse_json_text_member("")), "null");
    EXPECT_EQ(compact_json(parse_json_text_member(json::array({1}))), "null");

    // interval_days_extended wins whenever it is not null, and the chosen value is raised to at
    // least 1. With interval_days 5 and an extended value of 0 the answer is 1, not 5: a low
    // extended value does not bring the plain one back. A float or a text in interval_days also
    // gives 1.
    const std::vector<std::pair<const char*, std::int64_t>> intervals = {
        {R"({"interval_days":3})", 3},
        {R"({"interval_days":3,"interval_days_extended":null})", 3},
        {R"({"interval_days":3,"interval_days_extended":400})", 400},
        {R"({"interval_days":5,"interval_days_extended":0})", 1},
        {R"({"interval_days":5,"interval_days_extended":-4})", 1},
        {R"({"interval_days":2.0})", 1},
        {R"({"interval_days":"2"})", 1},
        {"{}", 1},
    };
    for (const auto& [row, expected] : intervals)
        EXPECT_EQ(entity_interval_days(json::parse(row)), expected) << row;
}

// There are three outcomes to keep apart: an error for a damaged review, an empty optional for
// data that is no structured review, and the text itself.
TEST(EntityFields, StructuredReviewTextAndItsChecks) {
    const json full = json{{"periodStart", "2024-03-04"},
                           {"periodEnd", "2024-03-10"},
                           {"achievements", "A"},
                           {"blockers", "B"},
                           {"stopPause", "S"},
                           {"nextFocus", "N"}};
    auto text = structured_review_text(full);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(
        text->value(),
        "期间：2024-03-04 — 2024-03-10\n\n推进成果\nA\n\n阻塞\nB\n\n停止 / 暂停\nS\n\n下周重点\nN");

    // Folds the three outcomes into one string. The error must be tested first, since the optional
    // exists only in a successful result.
    auto result_of = [](const json& data) {
        auto result = structured_review_text(data);
        if (!result) return "fails: " + result.error().text();
        return result->has_value() ? "text" : std::string("none");
    };
    // Changes one member in a fresh copy of the full review, so that no case sees the change of
    // another.
    auto with = [&](const char* key, json value) {
        json data = full;
        data[key] = std::move(value);
        return data;
    };
    // Data without any of the six members is an ordinary review with a free body, not a failure.
    // One member, as in the periodStart case below, is enough to make all six required, and a null
    // counts as missing.
    EXPECT_EQ(result_of(json{{"body", "b"}}), "none");
    EXPECT_EQ(result_of(json::array()), "none");
    EXPECT_EQ(result_of(with("nextFocus", nullptr)), "fails: 结构化回顾字段不完整");
    EXPECT_EQ(result_of(json{{"periodStart", "2024-03-04"}}), "fails: 结构化回顾字段不完整");
    // The two period ends are checked differently. The start must first have the ISO form, so
    // 2024-3-4 fails there while 2024-02-30 passes the form and fails as a day; an unusable end
    // gives the calendar error directly.
    EXPECT_EQ(result_of(with("periodStart", "2024-3-4")), "fails: Expected an ISO calendar date");
    EXPECT_EQ(result_of(with("periodStart", "2024-02-30")), "fails: Invalid calendar date");
    EXPECT_EQ(result_of(with("periodEnd", "x")), "fails: Invalid calendar date");
    EXPECT_EQ(result_of(with("periodStart", "2024-03-11")), "fails: 回顾期间无效");
    // Start and end may be the same day; only a start after the end is refused.
    EXPECT_EQ(result_of(with("periodStart", "2024-03-10")), "text");

    // Empty texts count as present, unlike null. Their headings stay, each followed by an empty
    // line, so the layout does not depend on which texts are filled in.
    json empty = full;
    for (const char* key : {"achievements", "blockers", "stopPause", "nextFocus"}) empty[key] = "";
    auto blank = structured_review_text(empty);
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(
        blank->value(),
        "期间：2024-03-04 — 2024-03-10\n\n推进成果\n\n\n阻塞\n\n\n停止 / 暂停\n\n\n下周重点\n");
    // Free texts are kept as they are: no trimming, inner line feeds stay.
    auto spaced = structured_review_text(with("achievements", " a\nb "));
    EXPECT_NE(spaced->value().find("推进成果\n a\nb \n\n阻塞"), std::string::npos);
}

// A reference matches a previous element when both id and kind agree. The first match wins,
// version 3 before version 9, and is taken whole with members such as "x". Without a match a new
// reference of id, kind and version 1 is built, and other members of the item such as the title
// are left out.
TEST(EntityFields, OutputReferencesKeepThePreviousElement) {
    const std::vector<json> previous = {
        json::parse(R"({"id":"o","kind":"task","version":3,"x":1})"),
        json::parse(R"({"id":"o","kind":"task","version":9})")};
    auto reference = [&](const char* item, const std::vector<json>& from) {
        return compact_json(build_output_reference(json::parse(item), from));
    };
    EXPECT_EQ(reference(R"({"id":"o","kind":"task","title":"x"})", {}),
              R"({"id":"o","kind":"task","version":1})");
    EXPECT_EQ(reference(R"({"id":"o","kind":"task","title":"x"})", previous),
              R"({"id":"o","kind":"task","version":3,"x":1})");
    EXPECT_EQ(reference(R"({"id":"o","kind":"record"})", previous),
              R"({"id":"o","kind":"record","version":1})");
    EXPECT_EQ(reference(R"({"kind":"task"})", previous),
              R"({"id":null,"kind":"task","version":1})");
    // Items without an id match each other by kind. The previous element is again taken unchanged,
    // so no null id is added, in contrast to the new reference above.
    EXPECT_EQ(reference(R"({"kind":"task"})", {json::parse(R"({"kind":"task","version":4})")}),
              R"({"kind":"task","version":4})");
}

// "daily" with an interval above 1 is renamed "interval", while daily with 1 stays. A missing or
// null zone takes the fallback. Only the integer 1 pauses: 1.0 reads as false. Columns such as
// habit_id, version and effective_until do not reach the entry.
TEST(RuleHistory, ScheduleEntries) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"frequency":"daily","interval_days":3,"weekdays":"[]","time_zone":"UTC"})",
         R"({"effectiveDate":null,"frequency":"interval","interval":3,"paused":false,)"
         R"("target":null,"timeZone":"UTC","weekdays":[]})"},
        {R"({"frequency":"daily","interval_days":1,"effective_from":"2024-01-01","paused":0})",
         R"({"effectiveDate":"2024-01-01","frequency":"daily","interval":1,"paused":false,)"
         R"("target":null,"timeZone":"Europe/Paris","weekdays":[]})"},
        {R"({"frequency":"weekly","weekdays":"[1,3,7]","paused":1,"weekly_target":2,)"
         R"("time_zone":"","habit_id":"h","version":4,"effective_until":"x"})",
         R"({"effectiveDate":null,"frequency":"weekly","interval":1,"paused":true,)"
         R"("target":2,"timeZone":"","weekdays":[1,3,0]})"},
        {R"({"time_zone":null,"interval_days":0,"paused":1.0})",
         R"({"effectiveDate":null,"frequency":null,"interval":1,"paused":false,)"
         R"("target":null,"timeZone":"Europe/Paris","weekdays":[]})"},
    };
    for (const auto& [row, entry] : cases)
        EXPECT_EQ(compact_json(build_schedule_history_entry(json::parse(row), "Europe/Paris")),
                  entry)
            << row;
}

// An entry is active only if both the rule's active and the template's enabled are 1. Its
// frequency is not stored but derived: "weekdays" for a filled weekday list, otherwise "interval".
TEST(RuleHistory, RuleEntries) {
    const json enabled = json{{"enabled", 1}};
    const json disabled = json{{"enabled", 0}};
    auto entry = [](const char* rule, const json& template_row) {
        return build_rule_history_entry(json::parse(rule), template_row);
    };
    EXPECT_EQ(compact_json(entry(R"({"effective_date":"2024-01-10","anchor_date":"2024-01-01",)"
                                 R"("title":"T","weekdays":"[2,4]","interval_days":1,)"
                                 R"("time_zone":"UTC","active":1,"template_id":"t"})",
                                 enabled)),
              R"({"active":true,"anchorDate":"2024-01-01","effectiveDate":"2024-01-10",)"
              R"("frequency":"weekdays","interval":1,"timeZone":"UTC","title":"T",)"
              R"("weekdays":[2,4]})");
    EXPECT_EQ(entry(R"({"active":1})", disabled)["active"], false);
    EXPECT_EQ(entry(R"({"active":0})", enabled)["active"], false);
    EXPECT_EQ(entry(R"({"interval_days":366,"interval_days_extended":400})", enabled)["interval"],
              400);
    EXPECT_EQ(entry(R"({"interval_days":366,"interval_days_extended":null})", enabled)["interval"],
              366);
    for (const auto& [weekdays, frequency, list] :
         std::vector<std::tuple<const char*, const char*, const char*>>{
             {"[]", "interval", "[]"}, {"[2,4]", "weekdays", "[2,4]"}, {"x", "interval", "[]"}}) {
        // Dumping the text once more adds quotes, so [2,4] reaches the row as a string, the form
        // the column has. The temporary string lives until the call ends, which keeps its c_str
        // pointer valid.
        json e =
            entry((std::string(R"({"weekdays":)") + json(weekdays).dump() + "}").c_str(), enabled);
        EXPECT_EQ(e["frequency"], frequency) << weekdays;
        EXPECT_EQ(compact_json(e["weekdays"]), list) << weekdays;
    }
    // A null zone stays null here, whereas a schedule entry takes the fallback. The eight members
    // are present even when the row holds almost nothing.
    json bare = entry(R"({"time_zone":null})", enabled);
    EXPECT_TRUE(bare["timeZone"].is_null());
    EXPECT_EQ(bare.size(), 8u);
}

TEST(RuleHistory, HabitHistoryOrdersEntriesAndLiftsTheNewest) {
    auto schedule = [](const char* habit, const char* from, const char* frequency) {
        return json{{"habit_id", habit}, {"effective_from", from}, {"frequency", frequency}};
    };
    // The two rows of 2024-03-01 must keep their given order, which decides that "weekdays" counts
    // as the newest. The row of the other habit has the latest date and would take over the lifted
    // members if the filter by habit failed.
    const std::vector<json> rows = {
        schedule("h", "2024-03-01", "weekly"), schedule("other", "2024-09-01", "daily"),
        schedule("h", "2024-01-01", "daily"), schedule("h", "2024-03-01", "weekdays")};
    json data = json{{"name", "n"}};
    apply_habit_history(data, "h", rows, kZone);
    ASSERT_EQ(data["ruleHistory"].size(), 3u);
    EXPECT_EQ(data["ruleHistory"][0]["effectiveDate"], "2024-01-01");
    EXPECT_EQ(data["ruleHistory"][1]["frequency"], "weekly");
    EXPECT_EQ(data["ruleHistory"][2]["frequency"], "weekdays");
    EXPECT_EQ(data["frequency"], "weekdays");
    EXPECT_EQ(data["effectiveDate"], "2024-03-01");
    EXPECT_EQ(data["timeZone"], kZone);
    EXPECT_EQ(data["name"], "n");

    // Without rows for the habit there is nothing to lift: existing members stay and only an empty
    // ruleHistory is added.
    json kept = json{{"frequency", "old"}};
    apply_habit_history(kept, "none", rows, kZone);
    EXPECT_EQ(compact_json(kept), R"({"frequency":"old","ruleHistory":[]})");
}

// Unlike a habit, the summary comes from the template row and not from the newest rule: the rules
// hold no weekdays or interval, yet the data shows [1,0] and 2. The rules are filtered by template
// and sorted by date, so the one of January 10 comes first although it is given last.
TEST(RuleHistory, RecurrenceHistorySummaryAndRulesOfTheTemplate) {
    const json template_row =
        json{{"id", "t"}, {"enabled", 1}, {"weekdays", "[1,7]"}, {"interval_days", 2}};
    const std::vector<json> rules = {
        json{{"template_id", "t"}, {"effective_date", "2024-02-01"}, {"active", 1}},
        json{{"template_id", "u"}, {"effective_date", "2024-01-01"}, {"active", 1}},
        json{{"template_id", "t"}, {"effective_date", "2024-01-10"}, {"active", 0}},
    };
    json data = json::object();
    apply_recurrence_history(data, "t", template_row, rules);
    EXPECT_EQ(data["interval"], 2);
    EXPECT_EQ(data["frequency"], "weekdays");
    EXPECT_EQ(compact_json(data["weekdays"]), "[1,0]");
    EXPECT_EQ(data["enabled"], true);
    EXPECT_EQ(data["active"], true);
    ASSERT_EQ(data["ruleHistory"].size(), 2u);
    EXPECT_EQ(data["ruleHistory"][0]["effectiveDate"], "2024-01-10");
    EXPECT_EQ(data["ruleHistory"][0]["active"], false);
    EXPECT_EQ(data["ruleHistory"][1]["active"], true);

    // The summary members are written even when no rule belongs to the template, again in contrast
    // to the habit history.
    json off = json::object();
    apply_recurrence_history(off, "none", json{{"enabled", 0}}, rules);
    EXPECT_EQ(compact_json(off), R"({"active":false,"enabled":false,"frequency":"interval",)"
                                 R"("interval":1,"ruleHistory":[],"weekdays":[]})");
}

}  // namespace
