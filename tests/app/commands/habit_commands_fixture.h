/*
 * Builds the JSON of habit actions, sends it as dispatcher calls, and hands back the answer text
 * or the parsed snapshot. Tests can set up data in two ways: send goes through the command with
 * its checks, events and outbox, while habit and entry insert rows directly and so can set up past
 * weeks or trash without them. Rows planted this way carry the same fixed time that send uses by
 * default.
 */
#pragma once
// The habit commands through the dispatcher, with the clock fixed at Wednesday
// 2025-03-05T04:00:00Z and helpers that build create, entry and rule actions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/planning_commands_fixture.h"
#include "runtime/clock.h"
#include "time/instant.h"

namespace habit_test {

// Also the default occurredAt of send and the time written into planted rows. Moving it changes
// which week is current and with it the dates the tests expect.
inline constexpr const char* kNow = "2025-03-05T04:00:00Z";
// The answer to an expectedVersion that is stale, missing where a row exists, or sent where there
// is none.
inline constexpr const char* kConflict = "ERR:内容已更新，请刷新后重试；未保存的输入仍保留。";
// The general write answer, given for a malformed date or operation id and for a known operation
// id with other content.
inline constexpr const char* kRetry = "ERR:未能确认保存结果，请重试；同一操作不会重复提交。";
inline constexpr const char* kReadFailed = "ERR:无法读取数据，请重试。";

// A lower-case UUID numbered n.
inline std::string uuid(int n) {
    // 24 fixed characters, 12 digits and the terminating null make 37. The zero padding makes text
    // order follow n, which the snapshot order test relies on.
    char text[37];
    std::snprintf(text, sizeof text, "6f0c1d2e-3a4b-4c5d-8e9f-%012d", n);
    return text;
}

// The name is padded and the weekdays are unsorted; they are stored as 晨读 and [1,3]. projectId is
// left out, which counts as null.
inline nlohmann::json create_action(const std::string& id) {
    return {{"type", "create"},
            {"id", id},
            {"name", " 晨读 "},
            {"startDate", "2025-03-03"},
            {"frequency", "weekdays"},
            {"weekdays", {3, 1}},
            {"weeklyTarget", 1},
            {"triggerContext", ""},
            {"normalVersion", ""},
            {"minimumVersion", ""},
            {"notes", ""}};
}

// Carries no expectedVersion, which fits a date without a row. For a date that has one, the test
// must add the row's version.
inline nlohmann::json entry_action(const std::string& id, const std::string& date) {
    return {{"type", "entry"},  {"id", id},   {"date", date},
            {"status", "done"}, {"note", ""}, {"timeZone", "UTC"}};
}

// The expected version must match the habit's current one, 0 after a create. An empty weekday list
// is valid because the frequency is daily.
inline nlohmann::json rule_action(const std::string& id, std::int64_t expected,
                                  const std::string& from) {
    return {{"type", "rule"},
            {"id", id},
            {"expectedVersion", expected},
            {"effectiveFrom", from},
            {"timeZone", "UTC"},
            {"frequency", "daily"},
            {"weekdays", nlohmann::json::array()},
            {"weeklyTarget", 1},
            {"paused", false},
            {"confirmed", true}};
}

// The text must be a valid instant, because the parse result is dereferenced directly.
inline Instant instant_of(const std::string& text) { return Instant{parse_instant(text)->seconds}; }

class HabitFixture : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        // Set before the base setup, so that anything it does already sees the fixed time.
        set_fixed_time(instant_of(kNow));
        CommandFixture::SetUp();
    }
    // The clock setting lives outside the fixture, so it is cleared here to keep it from reaching
    // later tests.
    void TearDown() override { set_fixed_time(std::nullopt); }

    // occurred_at decides which day the command takes as today; pass another instant to act on a
    // different day without moving the clock.
    std::string send(const std::string& operation, const nlohmann::json& action,
                     const std::string& occurred_at = kNow) {
        const nlohmann::json args = {
            {"command",
             {{"operationId", operation}, {"occurredAt", occurred_at}, {"action", action}}}};
        return call("habit_command", args.dump());
    }
    nlohmann::json snapshot(const std::string& date) {
        const std::string answer = call("habit_snapshot", nlohmann::json{{"date", date}}.dump());
        // A failed read is reported and gives a null value, since ASSERT cannot be used in a
        // function that returns one.
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? nlohmann::json() : nlohmann::json::parse(answer);
    }
    // The snapshot row of one habit.
    nlohmann::json habit_row(const std::string& date, const std::string& id) {
        const nlohmann::json answer = snapshot(date);
        for (const auto& row : answer["habits"]) {
            if (row["habit"]["id"] == id) return row;
        }
        ADD_FAILURE() << "no row for " << id;
        return {};
    }
    // A habit with its versions, each "from|until|frequency|weekdays|target|paused"; an empty
    // until is an open end.
    void habit(const std::string& id, const std::string& start,
               const std::vector<std::string>& versions, const std::string& created = kNow) {
        sql("INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES('" + id +
            "','$OWNER','习惯','" + start + "','" + created + "')");
        int version = 0;
        for (const auto& spec : versions) {
            std::vector<std::string> parts;
            std::size_t at = 0;
            // Cuts at each bar and keeps empty fields; the last field is added after the loop.
            // "2025-02-01||daily|[]|1|0" gives six parts, the second of them empty, which becomes
            // NULL. Versions are numbered from 0 in list order.
            for (std::size_t bar; (bar = spec.find('|', at)) != std::string::npos; at = bar + 1) {
                parts.push_back(spec.substr(at, bar - at));
            }
            parts.push_back(spec.substr(at));
            const std::string until = parts[1].empty() ? "NULL" : "'" + parts[1] + "'";
            sql("INSERT INTO habit_schedules(habit_id,version,effective_from,effective_until,"
                "frequency,weekdays,weekly_target,paused,time_zone) VALUES('" +
                id + "'," + std::to_string(version++) + ",'" + parts[0] + "'," + until + ",'" +
                parts[2] + "','" + parts[3] + "'," + parts[4] + "," + parts[5] + ",'UTC')");
        }
    }
    void entry(const std::string& id, const std::string& date, const std::string& status) {
        // An empty status stands for a record that was taken back. The version is the latest one
        // started by the date, so the habit must be planted first: with starts on 02-01 and 02-27,
        // an entry on 02-26 gets 0 and one on 02-27 gets 1.
        const std::string value = status.empty() ? "NULL" : "'" + status + "'";
        sql("INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
            "schedule_version) VALUES('" +
            id + "','" + date + "'," + value + ",'UTC','" + kNow +
            "',(SELECT max(version) FROM habit_schedules WHERE habit_id='" + id +
            "' AND effective_from<='" + date + "'))");
    }
};

}  // namespace habit_test
