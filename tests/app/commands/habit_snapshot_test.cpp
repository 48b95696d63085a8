/*
 * Plants habits, versions, entries and plans as rows, asks for the snapshot of a date and checks
 * the JSON that comes back. The clock stays at Wednesday 2025-03-05, so the date asked for decides
 * whether a past, current or future week is seen. Weeks run from Monday to Sunday, and their
 * target, remaining dates and state come from the versions in force together with the entries. The
 * last test sends real commands instead, to show that what they write can be read back.
 */
#include "store/habits/habit_snapshot.h"

#include <gtest/gtest.h>

#include <map>

#include "app/commands/habit_commands_fixture.h"

namespace {

using habit_test::kReadFailed;
using habit_test::uuid;
using nlohmann::json;

class HabitSnapshot : public habit_test::HabitFixture {};

TEST_F(HabitSnapshot, TheCurrentWeekOfADailyHabit) {
    const std::string daily = uuid(1), fresh = uuid(2), taken_back = uuid(3);
    habit(daily, "2025-02-01", {"2025-02-01||daily|[]|1|0"});
    habit(fresh, "2025-03-05", {"2025-03-05||daily|[]|1|0"});
    habit(taken_back, "2025-02-01", {"2025-02-01||daily|[]|1|0"});
    // An empty status plants a taken-back record: the row exists, but its date counts as neither
    // done nor skipped.
    entry(taken_back, "2025-03-05", "");
    entry(taken_back, "2025-03-03", "done");
    entry(taken_back, "2025-03-04", "skipped");

    const json row = habit_row("2025-03-05", daily);
    // A daily habit has a target of 7. Monday and Tuesday passed without a record and are no
    // longer remaining, so the list starts today and has five dates.
    EXPECT_EQ(row["week"], json::parse(R"({"from":"2025-03-03","until":"2025-03-09","done":0,
        "target":7,"skipped":0,"remainingDates":["2025-03-05","2025-03-06","2025-03-07",
        "2025-03-08","2025-03-09"],"incomplete":false,"state":"进行中"})"));
    EXPECT_EQ(row["applicable"], true);
    EXPECT_EQ(row["collapsed"], false);

    // Started on Wednesday, the habit has only 5 to 9 March to fill, hence a target of 5. The week
    // is incomplete, yet its state is still "in progress" because it is the current one.
    const json started = habit_row("2025-03-05", fresh)["week"];
    EXPECT_EQ(started["target"], 5);
    EXPECT_EQ(started["incomplete"], true);
    EXPECT_EQ(started["state"], "进行中");
    EXPECT_EQ(started["remainingDates"].size(), 5u);
    EXPECT_EQ(started["remainingDates"][0], "2025-03-05");

    // Today is open again after the record was taken back. The entry is still returned, with a
    // null status, unlike a date without any row, where the entry itself is null.
    const json open = habit_row("2025-03-05", taken_back);
    EXPECT_EQ(open["week"]["remainingDates"][0], "2025-03-05");
    EXPECT_EQ(open["week"]["done"], 1);
    EXPECT_EQ(open["week"]["skipped"], 1);
    EXPECT_EQ(open["entry"]["status"], nullptr);
    EXPECT_EQ(open["entry"]["timezone"], "UTC");

    // A Sunday belongs to the week that started six days before it.
    const json sunday = habit_row("2025-03-09", daily)["week"];
    EXPECT_EQ(sunday["from"], "2025-03-03");
    EXPECT_EQ(sunday["until"], "2025-03-09");
}

TEST_F(HabitSnapshot, PastAndFutureWeekStates) {
    const std::string weekly = uuid(1), changed = uuid(2), weekdays = uuid(3), daily = uuid(4),
                      paused = uuid(5);
    habit(weekly, "2025-02-01", {"2025-02-01||weekly|[]|3|0"});
    // Four records against a target of 3: done is not capped at the target.
    for (const char* day : {"2025-02-24", "2025-02-25", "2025-02-26", "2025-02-28"}) {
        entry(weekly, day, "done");
    }
    // The second version starts on Thursday 02-27, in the middle of the week, and all seven days
    // are done. The week is still reported as incomplete and not as met, so a change of version
    // outweighs the count.
    habit(changed, "2025-02-01",
          {"2025-02-01|2025-02-27|daily|[]|1|0", "2025-02-27||daily|[]|1|0"});
    for (const char* day : {"2025-02-24", "2025-02-25", "2025-02-26", "2025-02-27", "2025-02-28",
                            "2025-03-01", "2025-03-02"}) {
        entry(changed, day, "done");
    }
    // Monday and Wednesday make a target of 2, and only the Monday is done. A past week that falls
    // short is simply over.
    habit(weekdays, "2025-02-01", {"2025-02-01||weekdays|[1,3]|1|0"});
    entry(weekdays, "2025-02-24", "done");
    habit(daily, "2025-02-01", {"2025-02-01||daily|[]|1|0"});
    // The pause starts on Thursday 03-13, so only 10 to 12 March count and the target is 3.
    habit(paused, "2025-02-01", {"2025-02-01|2025-03-13|daily|[]|1|0", "2025-03-13||daily|[]|1|1"});

    const json past = habit_row("2025-02-26", weekly);
    EXPECT_EQ(past["week"]["done"], 4);
    EXPECT_EQ(past["week"]["target"], 3);
    EXPECT_EQ(past["week"]["state"], "已达标");
    // Nothing remains in a week that has passed, whatever was recorded in it.
    EXPECT_EQ(past["week"]["remainingDates"], json::array());
    EXPECT_EQ(past["collapsed"], true);
    const json two_versions = habit_row("2025-02-26", changed)["week"];
    EXPECT_EQ(two_versions["incomplete"], true);
    EXPECT_EQ(two_versions["state"], "不完整周");
    const json half_done = habit_row("2025-02-26", weekdays)["week"];
    EXPECT_EQ(half_done["target"], 2);
    EXPECT_EQ(half_done["done"], 1);
    EXPECT_EQ(half_done["state"], "已结束");

    // The whole week of 10 March lies ahead of today, so all seven dates remain.
    EXPECT_EQ(habit_row("2025-03-12", daily)["week"]["state"], "尚未开始");
    EXPECT_EQ(habit_row("2025-03-12", daily)["week"]["remainingDates"].size(), 7u);
    // This week is ahead as well, but being incomplete takes precedence over not having started.
    const json pause = habit_row("2025-03-12", paused)["week"];
    EXPECT_EQ(pause["state"], "不完整周");
    EXPECT_EQ(pause["target"], 3);
    // On a paused day the version is in force but the habit is not asked for.
    const json paused_day = habit_row("2025-03-14", paused);
    EXPECT_EQ(paused_day["schedule"]["paused"], true);
    EXPECT_EQ(paused_day["applicable"], false);
}

TEST_F(HabitSnapshot, AWeeklyVersionGivesItsTargetAndCollapsesOnlyOnItsOwnDates) {
    // The weekly version starts on Thursday; asked for Tuesday, the daily one is on the date.
    const std::string habit_id = uuid(1);
    // Both records fall on days of the daily version, and they still count towards the weekly
    // target of 2 once the weekly version is in force.
    habit(habit_id, "2025-02-01",
          {"2025-02-01|2025-03-06|daily|[]|1|0", "2025-03-06||weekly|[]|2|0"});
    entry(habit_id, "2025-03-03", "done");
    entry(habit_id, "2025-03-04", "done");
    const json tuesday = habit_row("2025-03-04", habit_id);
    // One for each date of the week, although a weekly version takes over on Thursday. With two
    // days done of seven, the habit stays open.
    EXPECT_EQ(tuesday["week"]["target"], 7);
    EXPECT_EQ(tuesday["collapsed"], false);
    const json thursday = habit_row("2025-03-06", habit_id);
    // The same week with the same two records, seen from the first day of the weekly version: 2 of
    // 2 is met, so the row collapses. The rules list both versions, not only the one in force.
    EXPECT_EQ(thursday["week"]["target"], 2);
    EXPECT_EQ(thursday["collapsed"], true);
    EXPECT_EQ(thursday["schedule"]["version"], 1);
    EXPECT_EQ(thursday["rules"].size(), 2u);
}

TEST_F(HabitSnapshot, PlacementCarriesThePeriodOverLaterDays) {
    const std::string placed = uuid(1), bare = uuid(2);
    habit(placed, "2025-02-01", {"2025-02-01||daily|[]|1|0"});
    habit(bare, "2025-02-01", {"2025-02-01||daily|[]|1|0"});
    sql("INSERT INTO habit_daily_plans(habit_id,local_date,day_period,day_rank,version) VALUES('" +
        placed + "','2025-03-03','evening',2,4)");
    // Only the period carries over from the plan of 03-03. The rank goes back to 0 and the version
    // is null, as no plan exists for 03-04 itself.
    EXPECT_EQ(habit_row("2025-03-04", placed)["placement"],
              json::parse(R"({"dayPeriod":"evening","dayRank":0,"version":null})"));
    EXPECT_EQ(habit_row("2025-03-03", placed)["placement"],
              json::parse(R"({"dayPeriod":"evening","dayRank":2,"version":4})"));
    // Without a plan on or before the date, the placement is morning with rank 0.
    EXPECT_EQ(habit_row("2025-03-03", bare)["placement"],
              json::parse(R"({"dayPeriod":"morning","dayRank":0,"version":null})"));
}

// The placement read seeks each habit's latest plan; the reference is the walk of every plan up
// to the date, newest first, whose first row per habit decides.
TEST_F(HabitSnapshot, PlacementMatchesTheWalkOfEveryPlanUpToTheDate) {
    const char* periods[] = {"morning", "afternoon", "evening"};
    for (int h = 1; h <= 5; ++h) {
        habit(uuid(h), "2025-01-01", {"2025-01-01||daily|[]|1|0"},
              "2025-01-0" + std::to_string(h) + "T00:00:00Z");
        if (h == 5) continue;  // a habit without plans
        for (int d = 1; d <= 20; ++d) {
            // Leaves gaps, so that some dates have to fall back on an earlier plan. Habit 1 has no
            // plan on 03-20, since 20 + 1 divides by 3; the plan of 03-19 gives it "afternoon", as
            // 19 * 1 leaves 1, with rank 0 and a null version.
            if ((d + h) % 3 == 0) continue;
            char date[11];
            std::snprintf(date, sizeof date, "2025-03-%02d", d);
            sql("INSERT INTO habit_daily_plans(habit_id,local_date,day_period,day_rank,version) "
                "VALUES('" +
                uuid(h) + "','" + date + "','" + periods[(d * h) % 3] + "'," +
                std::to_string(d % 4) + "," + std::to_string(d + h) + ")");
        }
    }
    // Habit 4 keeps its plans but is in the trash. The reference query still finds them, which
    // does no harm because only rows of the snapshot are compared.
    sql("UPDATE habits SET deleted_at='2025-03-01T00:00:00Z' WHERE id='" + uuid(4) + "'");
    // The dates cover the time before the first plan, the days among the plans and a day after the
    // last one.
    for (const char* date :
         {"2025-02-28", "2025-03-01", "2025-03-07", "2025-03-09", "2025-03-20", "2025-04-02"}) {
        // ISO dates sort as text in calendar order, so descending order puts the newest plan of
        // each habit first.
        const std::string reference_rows = text(
            "SELECT group_concat(habit_id||'|'||local_date||'|'||day_period||'|'||day_rank||'|'||"
            "version,';') FROM (SELECT p.* FROM habit_daily_plans p JOIN habits h ON "
            "h.id=p.habit_id WHERE h.owner_id='$OWNER' AND p.local_date<='" +
            std::string(date) + "' ORDER BY p.local_date DESC)");
        std::map<std::string, json> expected;
        std::size_t at = 0;
        while (at < reference_rows.size()) {
            std::size_t end = reference_rows.find(';', at);
            if (end == std::string::npos) end = reference_rows.size();
            std::vector<std::string> f;
            std::string row = reference_rows.substr(at, end - at);
            // Fields come out as habit, date, period, rank, version. The loop runs up to and
            // including the row's length, so the field after the last bar is taken too.
            for (std::size_t p = 0, bar; p <= row.size(); p = bar + 1) {
                bar = row.find('|', p);
                if (bar == std::string::npos) bar = row.size();
                f.push_back(row.substr(p, bar - p));
            }
            // Rows come newest first, so the first one seen for a habit is its latest plan, and
            // older ones are passed over. Rank and version are kept only when that plan is of the
            // date asked for.
            if (!expected.contains(f[0])) {
                const bool same_day = f[1] == date;
                expected[f[0]] = {{"dayPeriod", f[2]},
                                  {"dayRank", same_day ? std::stoi(f[3]) : 0},
                                  {"version", same_day ? json(std::stoi(f[4])) : json(nullptr)}};
            }
            at = end + 1;
        }
        const json rows = snapshot(date)["habits"];
        // Five habits less the one in the trash. Habit 5 has no plans but still has a row, with
        // the default placement.
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& row : rows) {
            const std::string id = row["habit"]["id"];
            const json reference =
                expected.contains(id)
                    ? expected[id]
                    : json{{"dayPeriod", "morning"}, {"dayRank", 0}, {"version", nullptr}};
            EXPECT_EQ(row["placement"], reference) << date << " " << id;
        }
    }
}

TEST_F(HabitSnapshot, AnswerShapeOrderAndTrash) {
    // Habit 2 goes in before habit 1 with the same creation time, so the order below cannot come
    // from insertion: rows sort by creation time, then by id. Habit 3 is the oldest and comes
    // first.
    habit(uuid(2), "2025-02-01", {"2025-02-01||daily|[]|1|0"}, "2025-01-01T00:00:00Z");
    habit(uuid(1), "2025-02-01", {"2025-02-01||daily|[]|1|0"}, "2025-01-01T00:00:00Z");
    habit(uuid(3), "2025-02-01", {"2025-02-01||daily|[]|1|0"}, "2024-12-01T00:00:00Z");
    habit(uuid(4), "2025-02-01", {"2025-02-01||daily|[]|1|0"});
    sql("UPDATE habits SET deleted_at='2025-03-01T00:00:00Z' WHERE id='" + uuid(4) + "'");

    const json answer = snapshot("2025-03-01");
    // date repeats the date asked for, while today comes from the clock and the workspace zone.
    EXPECT_EQ(answer["date"], "2025-03-01");
    EXPECT_EQ(answer["today"], "2025-03-05");
    EXPECT_EQ(answer["timeZone"], "UTC");
    ASSERT_EQ(answer["habits"].size(), 3u);
    EXPECT_EQ(answer["habits"][0]["habit"]["id"], uuid(3));
    EXPECT_EQ(answer["habits"][1]["habit"]["id"], uuid(1));
    EXPECT_EQ(answer["habits"][2]["habit"]["id"], uuid(2));
    const json& row = answer["habits"][0];
    std::vector<std::string> keys;
    // The parsed object iterates its keys in sorted order, so this checks which keys exist and not
    // the order in which they were sent.
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"applicable", "collapsed", "entry", "habit",
                                              "placement", "rules", "schedule", "week"}));
    EXPECT_EQ(row["habit"], json::parse(R"({"id":")" + uuid(3) + R"(","name":"习惯",
        "startDate":"2025-02-01","triggerContext":"","normalVersion":"","minimumVersion":"",
        "notes":"","projectId":null,"version":0,"createdAt":"2024-12-01T00:00:00Z"})"));
    // weekdays is passed on as the stored text "[]", not as an array, while paused is a real
    // boolean.
    EXPECT_EQ(row["schedule"], json::parse(R"({"habitId":")" + uuid(3) + R"(","version":0,
        "effectiveFrom":"2025-02-01","effectiveUntil":null,"frequency":"daily","weekdays":"[]",
        "weeklyTarget":1,"paused":false,"intervalDays":1,"timeZone":"UTC"})"));
    EXPECT_EQ(row["entry"], nullptr);
    EXPECT_EQ(row["rules"], json::array({row["schedule"]}));

    // A date before any version: nothing in force, nothing applies.
    const json early = habit_row("2025-01-15", uuid(3));
    EXPECT_EQ(early["schedule"], nullptr);
    EXPECT_EQ(early["applicable"], false);

    // Honolulu is ten hours behind UTC, so 04:00 on 5 March is still 18:00 on 4 March there.
    sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Pacific/Honolulu')");
    EXPECT_EQ(snapshot("2025-03-01")["today"], "2025-03-04");
    EXPECT_EQ(snapshot("2025-03-01")["timeZone"], "Pacific/Honolulu");
}

TEST_F(HabitSnapshot, FailuresAnswerTheReadSentenceAndAreLogged) {
    // A malformed date, a week past the calendar's end and an unknown workspace zone give the same
    // sentence. The cause is only visible in the direct reads below.
    EXPECT_EQ(call("habit_snapshot", R"({"date":"2025-2-3"})"), kReadFailed);
    // The week of the last day of the calendar would end past it.
    EXPECT_EQ(call("habit_snapshot", R"({"date":"9999-12-31"})"), kReadFailed);
    sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Mars/Base')");
    EXPECT_EQ(call("habit_snapshot", R"({"date":"2025-03-05"})"), kReadFailed);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_EQ(line["stage"], "habit_read");
        // A read has no operation behind it, so the id is logged as null.
        EXPECT_EQ(line["operationId"], nullptr);
    }
    // What the read failed with, as the log classifies it.
    EXPECT_EQ(read_habit_snapshot(*db_, "2025-03-05").error().text(), "Invalid workspace timezone");
    // The workspace zone is still invalid here, yet the error is about the date, so the date and
    // its week are checked before the zone.
    EXPECT_EQ(read_habit_snapshot(*db_, "9999-12-31").error().text(), "Invalid calendar date");
    EXPECT_EQ(read_habit_snapshot(*db_, "2025-2-3").error().text(),
              "Expected an ISO calendar date");
    EXPECT_EQ(call("habit_snapshot", R"({"date":5})"),
              "ERR:invalid args `date` for command `habit_snapshot`: invalid type: integer `5`, "
              "expected a string");
    // Neither the direct reads nor the argument of the wrong type added a log line.
    EXPECT_EQ(log_lines().size(), 3u);
}

// Joins the two halves: the command writes the habit and the entry, and the snapshot reads them.
// Monday and Wednesday give a target of 2. Monday has passed and Wednesday is recorded, so no date
// remains although only one is done.
TEST_F(HabitSnapshot, ReadsBackWhatTheCommandWrote) {
    const std::string id = uuid(100);
    ASSERT_EQ(send(uuid(1), habit_test::create_action(id)), "null");
    ASSERT_EQ(send(uuid(2), habit_test::entry_action(id, "2025-03-05")), "null");
    const json row = habit_row("2025-03-05", id);
    EXPECT_EQ(row["habit"]["name"], "晨读");
    EXPECT_EQ(row["entry"]["status"], "done");
    EXPECT_EQ(row["schedule"]["weekdays"], "[1,3]");
    EXPECT_EQ(row["week"]["done"], 1);
    EXPECT_EQ(row["week"]["target"], 2);
    EXPECT_EQ(row["week"]["remainingDates"], json::array());
}

}  // namespace
