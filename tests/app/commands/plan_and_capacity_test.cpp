#include <gtest/gtest.h>

#include "app/commands/planning_commands_fixture.h"

namespace {

constexpr const char* kO1 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000001";
constexpr const char* kO5 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000005";
constexpr const char* kO6 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000006";
constexpr const char* kO7 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000007";
constexpr const char* kO8 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000008";
constexpr const char* kT1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a1";
constexpr const char* kP1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b1";
constexpr const char* kConflict = "ERR:安排已发生变化，请刷新后重试。";
constexpr const char* kRetry = "ERR:未能确认操作结果，请重试；相同操作不会重复保存。";

std::string plan_args(const std::string& op, const std::string& changes,
                      const std::string& habit_changes = "",
                      const std::string& date = "2026-01-05") {
    return R"({"command":{"operationId":")" + op + R"(","date":")" + date +
           R"(","occurredAt":"2026-01-05T10:00:00.000Z","changes":[)" + changes + "]" +
           (habit_changes.empty() ? "" : R"(,"habitChanges":[)" + habit_changes + "]") + "}}";
}

std::string change(const std::string& fields, const std::string& task = kT1,
                   const std::string& plan = kP1) {
    return R"({"taskId":")" + task + R"(","planId":")" + plan + R"(",)" + fields + "}";
}

const std::string kFullChange = change(
    R"("expectedVersion":0,"isFocus":true,"estimatedMinutes":30,"focusRank":1,"dayPeriod":"evening","dayRank":2)");

class PlanCommands : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        ASSERT_TRUE(call("capture_task", capture(kO1, kT1, kP1)).starts_with("{"));
        sql("INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES('H','$OWNER',"
            "'跑步','2026-01-01','2026-01-01T00:00:00Z')");
        sql("INSERT INTO habit_schedules(habit_id,version,effective_from,frequency,weekdays,"
            "weekly_target,time_zone) VALUES('H',0,'2026-01-01','daily','[]',1,'Asia/Shanghai')");
    }
    static std::string capture(const std::string& op, const std::string& task,
                               const std::string& plan) {
        return R"({"command":{"operationId":")" + op + R"(","taskId":")" + task +
               R"(","planId":")" + plan +
               R"(","title":"买菜","executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"}})";
    }
    std::string item() {
        return text(
            "SELECT is_focus||'|'||ifnull(estimated_minutes,'-')||'|'||focus_rank||'|'||"
            "day_period||'|'||day_rank||'|'||(SELECT version FROM tasks WHERE id=task_id) "
            "FROM daily_plan_items WHERE id='" +
            std::string(kP1) + "'");
    }
    std::string writes() {
        return text(
            "SELECT (SELECT count(*) FROM domain_events)||'|'||(SELECT count(*) FROM "
            "sync_outbox)||'|'||(SELECT count(*) FROM habit_events)||'|'||(SELECT "
            "count(*) FROM habit_daily_plans)");
    }
};

TEST_F(PlanCommands, ChangesTheItemAndJournalsIt) {
    const std::string args = plan_args(kO5, kFullChange);
    EXPECT_EQ(call("update_plan", args), "null");
    EXPECT_EQ(item(), "1|30|1|evening|2|1");
    const std::string command_text =
        std::string(R"({"operationId":")") + kO5 +
        R"(","date":"2026-01-05","occurredAt":"2026-01-05T10:00:00.000Z","changes":[{"taskId":")" +
        kT1 + R"(","planId":")" + kP1 +
        R"(","expectedVersion":0,"isFocus":true,"estimatedMinutes":30,"focusRank":1,"dayPeriod":"evening","dayRank":2}]})";
    EXPECT_EQ(text("SELECT kind||'|'||payload FROM sync_outbox WHERE operation_id='" +
                   std::string(kO5) + "'"),
              "update_plan|" + command_text);
    const std::string event_id = text("SELECT id FROM domain_events WHERE kind='plan_updated'");
    ASSERT_EQ(event_id.size(), 36u);
    EXPECT_EQ(event_id[14], '4');
    EXPECT_EQ(event_id, text("SELECT lower(id) FROM domain_events WHERE kind='plan_updated'"));
    EXPECT_EQ(
        text("SELECT payload FROM domain_events WHERE kind='plan_updated'"),
        std::string(
            R"({"after":{"dayPeriod":"evening","dayRank":2,"estimatedMinutes":30,"expectedVersion":0,"focusRank":1,"isFocus":true,"planId":")") +
            kP1 + R"(","taskId":")" + kT1 +
            R"("},"before":{"activeCompletionId":null,"completionDate":null,"createdAt":"2026-01-05T08:00:00.000Z","dayPeriod":"morning","dayRank":0,"deadline":null,"estimatedMinutes":null,"executionDate":"2026-01-05","focusRank":0,"important":false,"isFocus":false,"planId":")" +
            kP1 +
            R"(","projectId":null,"projectStatus":null,"source":"temporary","status":"todo","statusReason":"","taskId":")" +
            kT1 + R"(","title":"买菜","version":0},"operationId":")" + kO5 + R"("})");
    EXPECT_EQ(call("update_plan", args), "null");
    EXPECT_EQ(writes(), "2|2|0|0");

    EXPECT_EQ(call("update_plan",
                   plan_args(kO6, change(R"("expectedVersion":1,"isFocus":false,"focusRank":0)"))),
              "null");
    EXPECT_EQ(item(), "0|-|0|evening|2|2");
}

TEST_F(PlanCommands, RefusalsLeaveTheDatabaseUnchanged) {
    const std::string other_task = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a2";
    const std::string other_plan = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b2";
    ASSERT_TRUE(call("capture_task",
                     capture("0d4c2e4a-5b1f-4c3e-9a1d-000000000002", other_task, other_plan))
                    .starts_with("{"));
    const std::string before_item = item();
    const std::string before_writes = writes();
    const std::string ok = R"("expectedVersion":0,"isFocus":true,"focusRank":0)";
    struct Case {
        std::string args;
        const char* answer;
    };
    const Case cases[] = {
        {plan_args(kO5, kFullChange + "," +
                            change(R"("expectedVersion":3,"isFocus":true,"focusRank":0)",
                                   other_task, other_plan)),
         kConflict},
        {plan_args(kO5, change(ok), "", "2026-01-06"), kConflict},
        {plan_args(kO5, ""), kRetry},
        {plan_args(kO5, change(ok) + "," + change(ok)), kRetry},
        {plan_args(
             kO5,
             change(R"("expectedVersion":0,"isFocus":true,"focusRank":0,"estimatedMinutes":0)")),
         kRetry},
        {plan_args(
             kO5,
             change(R"("expectedVersion":0,"isFocus":true,"focusRank":0,"estimatedMinutes":1441)")),
         kRetry},
        {plan_args(
             kO5,
             change(R"("expectedVersion":0,"isFocus":true,"focusRank":0,"dayPeriod":"night")")),
         kRetry},
        {plan_args(kO5, change(R"("expectedVersion":0,"isFocus":1,"focusRank":0)")),
         "ERR:invalid args `command` for command `update_plan`: invalid type: integer `1`, "
         "expected a boolean"},
    };
    for (const auto& c : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(call("update_plan", c.args), c.answer) << c.args;
        const auto lines = log_lines();
        if (std::string(c.answer).starts_with("ERR:invalid args")) {
            EXPECT_EQ(lines.size(), logged);
        } else {
            ASSERT_EQ(lines.size(), logged + 1);
            EXPECT_EQ(lines.back()["stage"], "plan");
        }
    }
    EXPECT_EQ(item(), before_item);
    EXPECT_EQ(writes(), before_writes);

    for (const char* status_change : {"status='completed'", "status='cancelled'", "waiting=1"}) {
        sql(std::string("UPDATE tasks SET ") + status_change + " WHERE id='" + kT1 + "'");
        EXPECT_EQ(call("update_plan", plan_args(kO5, change(ok))), kConflict) << status_change;
        sql(std::string("UPDATE tasks SET status='todo',waiting=0 WHERE id='") + kT1 + "'");
        sql(std::string("UPDATE tasks SET version=0 WHERE id='") + kT1 + "'");
    }
    for (const char* item_change : {"removed=1", "is_summary=1"}) {
        sql(std::string("UPDATE daily_plan_items SET ") + item_change + " WHERE id='" + kP1 + "'");
        EXPECT_EQ(call("update_plan", plan_args(kO5, change(ok))), kRetry) << item_change;
        sql(std::string("UPDATE daily_plan_items SET removed=0,is_summary=0 WHERE id='") + kP1 +
            "'");
    }
    EXPECT_EQ(writes(), before_writes);
}

TEST_F(PlanCommands, EstimateBoundsAndTaskRankZeroAreAccepted) {
    int version = 0;
    for (const char* fields :
         {R"("estimatedMinutes":1,"dayRank":0)", R"("estimatedMinutes":1440)"}) {
        const std::string op = "0d4c2e4a-5b1f-4c3e-9a1d-00000000010" + std::to_string(version);
        EXPECT_EQ(call("update_plan",
                       plan_args(op, change(R"("expectedVersion":)" + std::to_string(version) +
                                            R"(,"isFocus":false,"focusRank":0,)" + fields))),
                  "null")
            << fields;
        ++version;
    }
    EXPECT_EQ(item(), "0|1440|0|morning|0|2");
}

TEST_F(PlanCommands, HabitPlacements) {
    const std::string first = R"({"habitId":"H","dayPeriod":"morning","dayRank":1})";
    EXPECT_EQ(call("update_plan", plan_args(kO6, "", first)), "null");
    EXPECT_EQ(text("SELECT day_period||'|'||day_rank||'|'||version FROM habit_daily_plans WHERE "
                   "habit_id='H' AND local_date='2026-01-05'"),
              "morning|1|0");
    EXPECT_EQ(
        text("SELECT id||'|'||local_date||'|'||payload FROM habit_events"),
        std::string(kO6) +
            R"(:H|2026-01-05|{"change":{"dayPeriod":"morning","dayRank":1,"expectedVersion":null,"habitId":"H"},"kind":"arranged"})");
    EXPECT_EQ(call("update_plan", plan_args(kO6, "", first)), "null");  // replay

    EXPECT_EQ(call("update_plan", plan_args(kO7, "", first)), kConflict);  // version missing
    EXPECT_EQ(
        call("update_plan",
             plan_args(kO7, "",
                       R"({"habitId":"H","expectedVersion":0,"dayPeriod":"evening","dayRank":3})")),
        "null");
    EXPECT_EQ(text("SELECT day_period||'|'||day_rank||'|'||version FROM habit_daily_plans"),
              "evening|3|1");
    EXPECT_EQ(
        call("update_plan",
             plan_args(kO8, "",
                       R"({"habitId":"H","expectedVersion":0,"dayPeriod":"morning","dayRank":1})",
                       "2026-01-06")),
        kConflict);  // no placement yet on that day
}

TEST_F(PlanCommands, HabitRefusals) {
    const auto placement = [](const char* date) {
        return plan_args(kO8, "", R"({"habitId":"H","dayPeriod":"morning","dayRank":1})", date);
    };
    sql("INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
        "schedule_version) VALUES('H','2026-01-05','done','UTC','2026-01-05T00:00:00Z',0)");
    EXPECT_EQ(call("update_plan", placement("2026-01-05")), kConflict);

    sql("UPDATE habit_schedules SET frequency='weekdays',weekdays='[1,3]'");
    EXPECT_EQ(call("update_plan", placement("2026-01-04")), kConflict);  // a Sunday
    sql("UPDATE habit_schedules SET frequency='daily',weekdays='[]',interval_days=3");
    EXPECT_EQ(call("update_plan", placement("2026-01-06")), kConflict);
    sql("UPDATE habit_schedules SET interval_days=1");
    EXPECT_EQ(call("update_plan", placement("2025-12-31")), kConflict);  // no rule in force
    EXPECT_EQ(call("update_plan", placement("2026-01-06")), "null");
    sql("UPDATE habits SET deleted_at='2026-01-06T00:00:00Z'");
    EXPECT_EQ(
        call("update_plan",
             plan_args(kO7, "",
                       R"({"habitId":"H","expectedVersion":0,"dayPeriod":"morning","dayRank":1})",
                       "2026-01-06")),
        kConflict);
    sql("UPDATE habits SET deleted_at=NULL");

    EXPECT_EQ(call("update_plan",
                   plan_args(kO7, "", R"({"habitId":"H","dayPeriod":"morning","dayRank":0})",
                             "2026-01-07")),
              kRetry);
    EXPECT_EQ(
        call(
            "update_plan",
            plan_args(
                kO7, "",
                R"({"habitId":"H","dayPeriod":"morning","dayRank":1},{"habitId":"H","dayPeriod":"evening","dayRank":2})",
                "2026-01-07")),
        kRetry);
    EXPECT_EQ(number("SELECT count(*) FROM habit_daily_plans"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM habit_events"), 1);
}

class CapacityCommands : public planning_test::CommandFixture {};

TEST_F(CapacityCommands, CapacityAndLoad) {
    const auto set = [&](const std::string& op, int version, const std::string& minutes,
                         const char* date = "2026-01-06") {
        return call("set_capacity",
                    R"({"command":{"operationId":")" + op + R"(","date":")" + date +
                        R"(","occurredAt":"2026-01-05T10:00:00.000Z","expectedVersion":)" +
                        std::to_string(version) + minutes + "}}");
    };
    EXPECT_EQ(set(kO7, 0, R"(,"minutes":480)"), "null");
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
    EXPECT_EQ(set(kO8, 1, ""), "null");
    EXPECT_TRUE(text("SELECT payload FROM day_events WHERE id='" + std::string(kO8) + "'")
                    .starts_with(R"({"before":[480,1],)"));
    EXPECT_EQ(
        call("day_load", R"({"date":"2026-01-06"})"),
        R"({"capacityMinutes":null,"capacityVersion":2,"estimatedMinutes":0,"unknownCount":0})");

    const std::string other = "0d4c2e4a-5b1f-4c3e-9a1d-000000000009";
    EXPECT_EQ(set(other, 0, R"(,"minutes":-1)", "2026-01-07"), kRetry);
    EXPECT_EQ(set(other, 0, R"(,"minutes":1441)", "2026-01-07"), kRetry);
    EXPECT_EQ(set(other, -1, R"(,"minutes":10)", "2026-01-07"), kRetry);
    EXPECT_EQ(set(other, 1, R"(,"minutes":10)", "2026-01-07"), kConflict);
    for (const auto& line : log_lines()) EXPECT_EQ(line["stage"], "capacity");
    EXPECT_EQ(log_lines().size(), 4u);

    EXPECT_EQ(
        call("day_load", R"({"date":"2026-01-09"})"),
        R"({"capacityMinutes":null,"capacityVersion":0,"estimatedMinutes":0,"unknownCount":0})");
    EXPECT_EQ(call("day_load", R"({"date":"2026-02-30"})"), kRetry);
    EXPECT_EQ(log_lines().back()["stage"], "load");
    EXPECT_TRUE(log_lines().back()["operationId"].is_null());
}

}  // namespace
