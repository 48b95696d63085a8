/*
 * Sends create, entry and rule actions through the command dispatcher, then reads the habit
 * tables, the event journal and the outbox back with SQL, so that both the answer and the stored
 * rows are checked. A success answers "null" and a refusal answers a sentence that starts with
 * ERR:. Most tests begin with one created habit, and the refusal tests compare row counts
 * afterwards to show that nothing was added. Sends within a test need different operation ids
 * unless a replay is meant, because a known id is matched against what it carried before.
 */
#include "store/habits/habit_command.h"

#include <gtest/gtest.h>

#include "app/commands/habit_commands_fixture.h"
#include "payload/payload.h"

namespace {

using habit_test::create_action;
using habit_test::entry_action;
using habit_test::kConflict;
using habit_test::kNow;
using habit_test::kRetry;
using habit_test::rule_action;
using habit_test::uuid;
using nlohmann::json;

const std::string kH1 = uuid(101);

class HabitCommand : public habit_test::HabitFixture {
  protected:
    // Every row the habit tables and the outbox hold, as one text.
    std::string counts() {
        // The order is habits, versions, entries, events, outbox: one create gives "1|1|0|1|1".
        return text(
            "SELECT (SELECT count(*) FROM habits)||'|'||(SELECT count(*) FROM habit_schedules)||"
            "'|'||(SELECT count(*) FROM habit_entries)||'|'||(SELECT count(*) FROM "
            "habit_events)||'|'||(SELECT count(*) FROM sync_outbox)");
    }
    // Takes operation id 1, so a test that calls this starts its own ids at 2 or later. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    void create_h1() { ASSERT_EQ(send(uuid(1), create_action(kH1)), "null"); }
};

TEST_F(HabitCommand, CreateWritesTheHabitItsFirstVersionOneEventAndTheOutboxRow) {
    const std::string o1 = uuid(1);
    ASSERT_EQ(send(o1, create_action(kH1)), "null");
    // The name is stored trimmed, although the action carries it with a space on each side.
    EXPECT_EQ(text("SELECT name||'|'||start_date||'|'||version||'|'||created_at||'|'||"
                   "ifnull(project_id,'-') FROM habits WHERE owner_id='$OWNER'"),
              "晨读|2025-03-03|0|2025-03-05T04:00:00Z|-");
    // Weekdays sent as [3,1] are stored sorted as [1,3]. The version starts on the habit's start
    // date with an open end. With no workspace zone set by the test, it gets Asia/Hong_Kong.
    EXPECT_EQ(text("SELECT version||'|'||effective_from||'|'||ifnull(effective_until,'-')||'|'||"
                   "frequency||'|'||weekdays||'|'||weekly_target||'|'||paused||'|'||"
                   "interval_days||'|'||time_zone FROM habit_schedules"),
              "0|2025-03-03|-|weekdays|[1,3]|1|0|1|Asia/Hong_Kong");
    // The payload keeps the action as sent, with the padded name and the unsorted weekdays, and
    // adds projectId as null although the action left it out. It is compared as text, so key order
    // counts.
    const std::string payload =
        R"({"operationId":")" + o1 +
        R"(","occurredAt":"2025-03-05T04:00:00Z","action":{"type":"create","id":")" + kH1 +
        R"(","name":" 晨读 ","startDate":"2025-03-03","frequency":"weekdays","weekdays":[3,1],"weeklyTarget":1,"triggerContext":"","normalVersion":"","minimumVersion":"","notes":"","projectId":null}})";
    // The event takes the operation id as its own id. A create belongs to no single day, so its
    // local_date is NULL.
    EXPECT_EQ(text("SELECT id||'|'||habit_id||'|'||ifnull(local_date,'NULL')||'|'||occurred_at||"
                   "'|'||payload FROM habit_events"),
              o1 + "|" + kH1 + "|NULL|" + kNow + "|" + payload);
    EXPECT_EQ(text("SELECT kind||'|'||created_at||'|'||payload FROM sync_outbox"),
              std::string("habit|") + kNow + "|" + payload);

    // The same id with the same action is a replay: it answers success again and adds no rows. The
    // same id with a changed name is refused, and the counts stay as they were.
    EXPECT_EQ(send(o1, create_action(kH1)), "null");
    EXPECT_EQ(counts(), "1|1|0|1|1");
    json renamed = create_action(kH1);
    renamed["name"] = "夜跑";
    EXPECT_EQ(send(o1, renamed), kRetry);
    EXPECT_EQ(counts(), "1|1|0|1|1");
}

TEST_F(HabitCommand, CreateRefusesWhatItCannotStore) {
    // A project that is already in the trash. Linking to it is accepted further down, while the
    // unknown id 901 is refused.
    sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,deleted_at) "
        "VALUES('" +
        uuid(900) + "','$OWNER','旧项目','',1,0,'2025-01-01T00:00:00Z','2025-02-01T00:00:00Z')");
    const std::string rule_text = "ERR:请选择有效频率、星期和周目标";
    const std::string texts = "ERR:名称必填，内容超出长度限制";
    // Each case changes one field of a valid create action, so the answer can only come from that
    // field. The padded name has 499 + 2 = 501 characters and is refused, though trimming would
    // leave 499. A malformed date gets the general retry sentence instead of one of its own.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"id", "abc"}}, "ERR:无效习惯标识"},
        {{{"name", "  "}}, texts},
        {{{"name", std::string(501, 'a')}}, texts},
        {{{"name", std::string(499, 'a') + "  "}}, texts},  // counted as sent
        {{{"notes", std::string(100001, 'n')}}, texts},
        {{{"frequency", "Weekly"}}, rule_text},
        {{{"weekdays", {1, 1}}}, rule_text},
        {{{"weekdays", {0}}}, rule_text},
        {{{"weekdays", {8}}}, rule_text},
        {{{"weeklyTarget", 0}}, rule_text},
        {{{"weeklyTarget", 8}}, rule_text},
        {{{"projectId", uuid(901)}}, "ERR:关联项目不存在"},
        {{{"startDate", "2025-3-3"}}, kRetry},
    };
    // A fresh id for each case keeps an answer from being a replay of the case before.
    int operation = 10;
    for (const auto& [change, answer] : cases) {
        json action = create_action(kH1);
        action.update(change);
        EXPECT_EQ(send(uuid(operation++), action), answer) << change.dump();
    }
    EXPECT_EQ(counts(), "0|0|0|0|0");
    // Only the last log line is read, so this covers the final case, the malformed date. The 13
    // cases use ids 10 to 22 and leave operation at 23, hence the minus one.
    EXPECT_EQ(log_lines().back()["stage"], "habit_write");
    EXPECT_EQ(log_lines().back()["operationId"], uuid(operation - 1));

    json linked = create_action(kH1);
    linked["projectId"] = uuid(900);
    // Exactly 500 characters pass, one fewer than the shortest name refused for its length above.
    linked["name"] = std::string(500, 'a');
    EXPECT_EQ(send(uuid(50), linked), "null");
    EXPECT_EQ(text("SELECT project_id FROM habits"), uuid(900));
}

TEST_F(HabitCommand, EntryRecordsAndTakesBackWithTheEntryItReplacesJournalled) {
    create_h1();
    const std::string o2 = uuid(2);
    ASSERT_EQ(send(o2, entry_action(kH1, "2025-03-05")), "null");
    EXPECT_EQ(text("SELECT habit_id||'|'||local_date||'|'||status||'|'||note||'|'||timezone||'|'||"
                   "occurred_at||'|'||schedule_version||'|'||version FROM habit_entries"),
              kH1 + "|2025-03-05|done||UTC|" + kNow + "|0|0");
    // An entry writes two events: first "<operation>:before" with the record it replaces, null
    // here, then the operation itself with the same payload as the outbox. The filter on
    // local_date leaves out the create event, and rowid gives the order of writing.
    EXPECT_EQ(text("SELECT group_concat(id||'|'||local_date||'|'||payload,'\n') FROM (SELECT * "
                   "FROM habit_events WHERE local_date IS NOT NULL ORDER BY rowid)"),
              o2 + ":before|2025-03-05|{\"before\":null}\n" + o2 + "|2025-03-05|" +
                  text("SELECT payload FROM sync_outbox WHERE operation_id='" + o2 + "'"));

    json take_back = entry_action(kH1, "2025-03-05");
    // A null status takes the record back. The row stays with status NULL and its version goes
    // from 0 to 1, so the next change of this date must send 1.
    take_back["status"] = nullptr;
    take_back["expectedVersion"] = 0;
    const std::string o3 = uuid(3);
    ASSERT_EQ(send(o3, take_back), "null");
    EXPECT_EQ(text("SELECT ifnull(status,'NULL')||'|'||version FROM habit_entries"), "NULL|1");
    // Compared as parsed JSON, so key order does not matter here. It holds the row as it was
    // before the change, still "done" at version 0.
    EXPECT_EQ(
        json::parse(text("SELECT payload FROM habit_events WHERE id='" + o3 + ":before'")),
        json::parse(
            R"({"before":{"habitId":")" + kH1 +
            R"(","localDate":"2025-03-05","status":"done","note":"","timezone":"UTC","occurredAt":"2025-03-05T04:00:00Z","scheduleVersion":0,"version":0}})"));

    // The version is right this time, so the refusal comes from the record already being taken
    // back. A date that never had a row gets the same answer; 2025-03-03 is a Monday, one of the
    // habit's days, so the weekday rule is not in the way.
    take_back["expectedVersion"] = 1;
    EXPECT_EQ(send(uuid(4), take_back), "ERR:没有可撤销的记录");
    json nothing = take_back;
    nothing.erase("expectedVersion");
    nothing["date"] = "2025-03-03";
    EXPECT_EQ(send(uuid(5), nothing), "ERR:没有可撤销的记录");

    // Recorded again over the taken-back row: the row version goes on counting.
    json again = entry_action(kH1, "2025-03-05");
    again["status"] = "skipped";
    again["note"] = "雨";
    again["expectedVersion"] = 1;
    ASSERT_EQ(send(uuid(6), again), "null");
    EXPECT_EQ(text("SELECT status||'|'||note||'|'||version FROM habit_entries"), "skipped|雨|2");
}

TEST_F(HabitCommand, EntryRefusals) {
    create_h1();
    ASSERT_EQ(send(uuid(2), entry_action(kH1, "2025-03-05")), "null");
    // Each change is laid over a valid "done" for 2025-03-05, which already has a row at version
    // 0. The habit starts on 03-03 and asks for Mondays and Wednesdays, so 03-02 has no rule and
    // Tuesday 03-04 does not apply. An unknown habit gets the same answer as a date without a
    // rule. Sending a version for a date without a row is a conflict, just like leaving it out for
    // a date that has one.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"timeZone", "Asia/Hong_Kong"}}, "ERR:工作空间时区已变更，请刷新后记录"},
        {{{"timeZone", "Mars/Base"}}, "ERR:无效时区"},
        {{{"timeZone", "utc"}}, "ERR:无效时区"},
        {{{"date", "2025-03-06"}}, "ERR:不能记录未来日期"},
        {{{"date", "2025-03-02"}}, "ERR:该日期没有有效习惯规则"},
        {{{"date", "2025-03-04"}}, "ERR:该日期不适用此习惯"},
        {{{"id", uuid(999)}, {"date", "2025-03-03"}}, "ERR:该日期没有有效习惯规则"},
        {{{"date", "2025-03-03"}, {"status", "finished"}}, "ERR:无效记录状态或备注过长"},
        {{{"date", "2025-03-03"}, {"note", std::string(100001, 'x')}},
         "ERR:无效记录状态或备注过长"},
        {{{"date", "2025-03-03"}, {"expectedVersion", 0}}, kConflict},
        {json::object(), kConflict},  // a second "done" on 03-05 without its version
        {{{"expectedVersion", 3}}, kConflict},
        {{{"date", "2025-3-5"}}, kRetry},
    };
    int operation = 10;
    for (const auto& [change, answer] : cases) {
        json action = entry_action(kH1, "2025-03-05");
        action.update(change);
        EXPECT_EQ(send(uuid(operation++), action), answer) << change.dump();
    }
    // Three events: one from the create and two from the accepted entry, its "before" and its own.
    // The outbox has one row for each of those two operations.
    EXPECT_EQ(counts(), "1|1|1|3|2");
    // A note of exactly the limit is stored; today follows the action's zone, not UTC's date.
    json full = entry_action(kH1, "2025-03-03");
    full["note"] = std::string(100000, 'x');
    EXPECT_EQ(send(uuid(40), full), "null");
}

TEST_F(HabitCommand, EntryTodayIsTheDateOfTheOperationInTheWorkspaceZone) {
    create_h1();
    // The zone is set after the create, so the habit's version still holds Asia/Hong_Kong. The
    // entry is accepted with Asia/Tokyo, which shows that it is checked against the workspace and
    // not against the version.
    sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Asia/Tokyo')");
    json entry = entry_action(kH1, "2025-03-05");
    entry["timeZone"] = "Asia/Tokyo";
    // 2025-03-04T16:00Z is already Wednesday in Tokyo, still Tuesday in UTC.
    EXPECT_EQ(send(uuid(2), entry, "2025-03-04T16:00:00Z"), "null");
    entry["timeZone"] = "UTC";
    // This date already has a row and no version is sent, which alone would be a conflict. The
    // zone answer shows that the zone is checked first.
    EXPECT_EQ(send(uuid(3), entry), "ERR:工作空间时区已变更，请刷新后记录");
    // The workspace zone is what Create stores as well.
    EXPECT_EQ(send(uuid(4), create_action(uuid(102))), "null");
    EXPECT_EQ(text("SELECT time_zone FROM habit_schedules WHERE habit_id='" + uuid(102) + "'"),
              "Asia/Tokyo");
}

TEST_F(HabitCommand, RuleClosesTheLatestVersionAndAddsTheNext) {
    create_h1();
    const std::string o7 = uuid(7);
    ASSERT_EQ(send(o7, rule_action(kH1, 0, "2025-03-06")), "null");
    // The old version ends on the date the new one starts, 2025-03-06, so effective_until is the
    // first day no longer covered. The old version keeps its own zone and the new one takes the
    // zone of the action.
    EXPECT_EQ(text("SELECT group_concat(version||'|'||effective_from||'|'||ifnull(effective_until,"
                   "'-')||'|'||frequency||'|'||weekdays||'|'||time_zone||'|'||interval_days||'|'"
                   "||paused,';') FROM (SELECT * FROM habit_schedules ORDER BY version)"),
              "0|2025-03-03|2025-03-06|weekdays|[1,3]|Asia/Hong_Kong|1|0;"
              "1|2025-03-06|-|daily|[]|UTC|1|0");
    EXPECT_EQ(number("SELECT version FROM habits"), 1);
    EXPECT_EQ(text("SELECT ifnull(local_date,'NULL')||'|'||(payload=(SELECT payload FROM "
                   "sync_outbox WHERE operation_id=id)) FROM habit_events WHERE id='" +
                   o7 + "'"),
              "NULL|1");
    // Version 1 is current and 2025-03-10 is the next Monday, so both would pass. What blocks the
    // change is the version starting on 03-06, still ahead of an operation dated 03-05.
    EXPECT_EQ(send(uuid(8), rule_action(kH1, 1, "2025-03-10")),
              "ERR:已有尚未生效的规则，请待其生效后再调整");
    // Once that start has come, the next change is taken; paused versions are stored as such.
    json pause = rule_action(kH1, 1, "2025-03-07");
    pause["paused"] = true;
    // The operation's own time moves the day on to 03-06 while the fixed clock stays at 03-05, so
    // 03-07 counts as the next day.
    EXPECT_EQ(send(uuid(9), pause, "2025-03-06T04:00:00Z"), "null");
    EXPECT_EQ(text("SELECT effective_until FROM habit_schedules WHERE version=1"), "2025-03-07");
    EXPECT_EQ(number("SELECT paused FROM habit_schedules WHERE version=2"), 1);
}

TEST_F(HabitCommand, RuleStartsOnlyTheNextDayOrTheNextMonday) {
    create_h1();
    // The rule helper sends an empty weekday list, which fits "daily" but not "weekdays".
    json weekdays_empty = rule_action(kH1, 0, "2025-03-06");
    weekdays_empty["frequency"] = "weekdays";
    // Two faults in one action: the answer about the confirmation shows that it is checked before
    // the zone.
    json unconfirmed = rule_action(kH1, 0, "2025-03-06");
    unconfirmed["confirmed"] = false;
    unconfirmed["timeZone"] = "Mars/Base";
    json other_zone = rule_action(kH1, 0, "2025-03-06");
    other_zone["timeZone"] = "Asia/Hong_Kong";
    json bad_zone = rule_action(kH1, 0, "2025-03-06");
    bad_zone["timeZone"] = "posix/UTC";
    // From Wednesday 03-05 the permitted starts are 03-06 and 03-10. Refused are Friday 03-07, the
    // day itself, and 03-17, the Monday after next. An unknown habit answers as a version
    // conflict.
    const std::vector<std::pair<json, std::string>> refused = {
        {rule_action(kH1, 0, "2025-03-07"), "ERR:规则只能从次日或下周一生效"},
        {rule_action(kH1, 0, "2025-03-05"), "ERR:规则只能从次日或下周一生效"},
        {rule_action(kH1, 0, "2025-03-17"), "ERR:规则只能从次日或下周一生效"},
        {rule_action(kH1, 0, "2025-3-6"), kRetry},
        {unconfirmed, "ERR:请先检查规则预览并确认"},
        {other_zone, "ERR:工作空间时区已变更，请刷新后调整"},
        {bad_zone, "ERR:无效时区"},
        {rule_action(kH1, 1, "2025-03-06"), kConflict},
        {rule_action(uuid(999), 0, "2025-03-06"), kConflict},
        {weekdays_empty, "ERR:请选择有效频率、星期和周目标"},
    };
    int operation = 10;
    for (const auto& [action, answer] : refused) {
        EXPECT_EQ(send(uuid(operation++), action), answer) << action.dump();
    }
    EXPECT_EQ(counts(), "1|1|0|1|1");

    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"2025-03-05T04:00:00Z", "2025-03-10"},  // Wednesday: the next Monday
        {"2025-03-09T04:00:00Z", "2025-03-10"},  // Sunday: the next day is Monday
        {"2025-03-10T04:00:00Z", "2025-03-11"},  // Monday: the next day
        {"2025-03-10T04:00:00Z", "2025-03-17"},  // Monday: a week later
    };
    for (const auto& [sent, from] : accepted) {
        // Each pair gets a habit of its own, since a rule that has yet to start would block the
        // next one. The ten refusals leave operation at 20, so the habits are 220, 222, 224 and
        // 226.
        const std::string habit = uuid(200 + operation);
        json create = create_action(habit);
        create["startDate"] = "2025-03-01";
        ASSERT_EQ(send(uuid(operation++), create, sent), "null");
        EXPECT_EQ(send(uuid(operation++), rule_action(habit, 0, from), sent), "null")
            << sent << " " << from;
    }
}

TEST_F(HabitCommand, DatesPastTheLastCalendarYearAreRefusedNotWritten) {
    create_h1();
    // Friday 9999-12-31: its next Monday would need a five-digit year.
    EXPECT_EQ(send(uuid(2), rule_action(kH1, 0, "9999-12-31"), "9999-12-31T12:00:00Z"), kRetry);
    EXPECT_EQ(counts(), "1|1|0|1|1");
    // The dispatcher only gives the general retry sentence, so the same action is run directly to
    // see the error behind it. Id 2 can be used again because the refused send left no rows.
    const json sent = {{"operationId", uuid(2)},
                       {"occurredAt", "9999-12-31T12:00:00Z"},
                       {"action", rule_action(kH1, 0, "9999-12-31")}};
    // The leading :: picks the command type; inside the test body the plain name means the fixture
    // class.
    auto command = payload::decode_value<::HabitCommand>(sent);
    ASSERT_TRUE(command) << command.error();
    auto done = run_habit_command(*db_, *command);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().text(), "Invalid calendar date");
}

TEST_F(HabitCommand, ArgumentFaultsTouchNothing) {
    // The action is missing, so decoding the arguments fails and the answer names the command
    // argument. The malformed operation id below gets the retry sentence instead, and the two
    // calls together leave one log line.
    EXPECT_EQ(call("habit_command", R"({"command":{"operationId":"x","occurredAt":"y"}})")
                  .starts_with("ERR:invalid args `command` for command `habit_command`"),
              true);
    EXPECT_EQ(send("not-a-uuid", create_action(kH1)), kRetry);
    EXPECT_EQ(counts(), "0|0|0|0|0");
    EXPECT_EQ(log_lines().size(), 1u);
}

}  // namespace
