#include "store/inbox/scheduling.h"

#include <gtest/gtest.h>

#include "store/inbox/inbox.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_fixture.h"

namespace {

constexpr const char* kO5 = "6f1c1f1e-0000-4000-8000-000000000005";
constexpr const char* kO6 = "6f1c1f1e-0000-4000-8000-000000000006";
constexpr const char* kT4 = "6f1c1f1e-0000-4000-8000-0000000000a4";
constexpr const char* kP5 = "6f1c1f1e-0000-4000-8000-0000000000b5";
constexpr const char* kConversion = "任务已变化，请重新读取后转换；只安排父任务。";

ScheduleCommand schedule_of(std::string task = kT4, std::string op = kO5,
                            std::string date = "2026-01-07") {
    return ScheduleCommand{std::move(op),   std::move(task),           kP5, 0, std::move(date),
                           "Asia/Shanghai", "2026-01-05T08:00:00.000Z"};
}

class Scheduling : public planning_test::WorkspaceFixture {
  protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        add_task(kT4, ",default_estimated_minutes", ",25");
    }
    std::string schedule(const ScheduleCommand& command) {
        auto result = schedule_task_step(db_, command);
        return result ? "ok" : result.error().text();
    }
    std::string accept(const ScheduleCommand& command) {
        auto result = accept_suggestion_step(db_, command);
        return result ? "ok" : result.error().text();
    }
    std::string writes() {
        return text(
            "SELECT (SELECT count(*) FROM daily_plan_items)||'|'||(SELECT count(*) FROM "
            "domain_events)||'|'||(SELECT count(*) FROM sync_outbox)");
    }
};

TEST_F(Scheduling, ScheduleGivesTheInboxTaskOneItem) {
    ASSERT_EQ(schedule(schedule_of()), "ok");
    EXPECT_EQ(
        text(std::string("SELECT version||'|'||plan_value FROM tasks WHERE id='") + kT4 + "'"),
        R"(1|{"kind":"date","date":"2026-01-07"})");
    EXPECT_EQ(text("SELECT id||'|'||day_period||'|'||day_rank||'|'||estimated_minutes||'|'||"
                   "time_zone||'|'||created_at FROM daily_plan_items"),
              std::string(kP5) + "|morning|0|25|Asia/Shanghai|2026-01-05T08:00:00.000Z");
    const std::string payload =
        std::string(R"({"operationId":")") + kO5 + R"(","taskId":")" + kT4 + R"(","planId":")" +
        kP5 +
        R"(","expectedVersion":0,"executionDate":"2026-01-07","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"})";
    EXPECT_EQ(text("SELECT id||'|'||kind||'|'||payload FROM domain_events"),
              std::string(kO5) + "|task_scheduled|" + payload);
    EXPECT_EQ(text("SELECT kind||'|'||payload FROM sync_outbox"), "schedule_task|" + payload);
    EXPECT_TRUE(list_inbox_tasks(db_)->empty());

    ASSERT_EQ(schedule(schedule_of()), "ok");
    EXPECT_EQ(writes(), "1|1|1");
    EXPECT_EQ(schedule(schedule_of(kT4, kO6)), "STATE_CONFLICT");
}

TEST_F(Scheduling, ScheduleRefusals) {
    add_task("6f1c1f1e-0000-4000-8000-000000000100", ",parent_task_id",
             std::string(",'") + kT4 + "'");
    add_task("6f1c1f1e-0000-4000-8000-000000000101", ",waiting", ",1");
    add_task("6f1c1f1e-0000-4000-8000-000000000102");
    sql("UPDATE tasks SET status='completed' WHERE id='6f1c1f1e-0000-4000-8000-000000000102'");
    add_task("6f1c1f1e-0000-4000-8000-000000000103");
    sql("UPDATE tasks SET status='cancelled' WHERE id='6f1c1f1e-0000-4000-8000-000000000103'");
    add_task("6f1c1f1e-0000-4000-8000-000000000104");
    add_item("Pp", "6f1c1f1e-0000-4000-8000-000000000104", "2026-01-02");
    add_task("6f1c1f1e-0000-4000-8000-000000000105");
    sql("UPDATE tasks SET deleted_at='2026-01-05T00:00:00Z' WHERE "
        "id='6f1c1f1e-0000-4000-8000-000000000105'");
    add_task("6f1c1f1e-0000-4000-8000-000000000106");
    add_item(kP5, "6f1c1f1e-0000-4000-8000-000000000106", "2026-01-03");
    const std::string before = writes();

    for (const char* task :
         {"6f1c1f1e-0000-4000-8000-000000000100", "6f1c1f1e-0000-4000-8000-000000000101",
          "6f1c1f1e-0000-4000-8000-000000000102", "6f1c1f1e-0000-4000-8000-000000000103",
          "6f1c1f1e-0000-4000-8000-000000000104"}) {
        auto command = schedule_of(task);
        command.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c1";
        EXPECT_EQ(schedule(command), "STATE_CONFLICT") << task;
    }
    auto stale = schedule_of("6f1c1f1e-0000-4000-8000-000000000104");
    stale.expected_version = 5;
    EXPECT_EQ(schedule(stale), "STATE_CONFLICT");

    struct Case {
        const char* what;
        ScheduleCommand command;
        const char* expected;
    };
    auto zone = [](const char* name) {
        auto c = schedule_of();
        c.time_zone = name;
        return c;
    };
    auto version = schedule_of();
    version.expected_version = -1;
    auto plan = schedule_of();
    plan.plan_id = "x";
    auto date = schedule_of(kT4, kO5, "2026-1-7");
    const Case cases[] = {
        {"lower zone", zone("asia/shanghai"), "Invalid timezone"},
        {"offset", zone("UTC+8"), "Invalid timezone"},
        {"empty zone", zone(""), "Invalid timezone"},
        {"version", version, "Invalid version"},
        {"plan id", plan, "Invalid identifier"},
        {"date", date, "Expected an ISO calendar date"},
    };
    for (const auto& c : cases) EXPECT_EQ(schedule(c.command), c.expected) << c.what;

    auto trashed_task = schedule_of("6f1c1f1e-0000-4000-8000-000000000105");
    trashed_task.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c9";
    auto trashed = schedule(trashed_task);
    EXPECT_TRUE(trashed.ends_with("Deleted task")) << trashed;
    auto taken = schedule(schedule_of());  // kP5 names another task's item
    EXPECT_TRUE(taken.starts_with("error returned from database: (code: ")) << taken;
    EXPECT_EQ(writes(), before);
}

TEST_F(Scheduling, ScheduleOpensAnyOpenTopLevelTaskAndRevivesTheDaysItem) {
    add_task("6f1c1f1e-0000-4000-8000-000000000107");
    sql("UPDATE tasks SET status='in_progress' WHERE id='6f1c1f1e-0000-4000-8000-000000000107'");
    auto busy = schedule_of("6f1c1f1e-0000-4000-8000-000000000107");
    busy.time_zone = "US/Eastern";
    EXPECT_EQ(schedule(busy), "ok");

    add_task("6f1c1f1e-0000-4000-8000-000000000108");
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
        "day_rank,estimated_minutes,removed) "
        "VALUES('R','$OWNER','6f1c1f1e-0000-4000-8000-000000000108','2026-01-07',"
        "'Europe/Berlin','2026-01-01T00:00:00Z',3,40,1)");
    auto revive = schedule_of("6f1c1f1e-0000-4000-8000-000000000108", kO6);
    revive.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c2";
    EXPECT_EQ(schedule(revive), "ok");
    EXPECT_EQ(text("SELECT id||'|'||day_rank||'|'||estimated_minutes||'|'||removed||'|'||time_zone"
                   " FROM daily_plan_items WHERE task_id='6f1c1f1e-0000-4000-8000-000000000108'"),
              "R|3|40|0|Asia/Shanghai");
    EXPECT_EQ(number("SELECT count(*) FROM daily_plan_items WHERE id='" + revive.plan_id + "'"), 0);

    add_project("J");
    add_task("6f1c1f1e-0000-4000-8000-000000000109", ",project_id", ",'J'");
    const auto plan_version = number("SELECT plan_version FROM projects WHERE id='J'");
    auto project_task =
        schedule_of("6f1c1f1e-0000-4000-8000-000000000109", "6f1c1f1e-0000-4000-8000-000000000007");
    project_task.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c3";
    EXPECT_EQ(schedule(project_task), "ok");
    EXPECT_GT(number("SELECT plan_version FROM projects WHERE id='J'"), plan_version);
}

TEST_F(Scheduling, AcceptPutsTheTaskLastInTheMorningAndKeepsItsPlan) {
    add_task("6f1c1f1e-0000-4000-8000-000000000110");
    add_task("6f1c1f1e-0000-4000-8000-000000000111");
    add_task("6f1c1f1e-0000-4000-8000-000000000112");
    add_item("I1", "6f1c1f1e-0000-4000-8000-000000000110", "2026-01-05", ",day_rank", ",1");
    add_item("I4", "6f1c1f1e-0000-4000-8000-000000000111", "2026-01-05", ",day_rank", ",4");
    add_item("I9", "6f1c1f1e-0000-4000-8000-000000000112", "2026-01-05", ",day_rank,removed",
             ",9,1");
    auto command = schedule_of(kT4, kO5, "2026-01-05");
    ASSERT_EQ(accept(command), "ok");
    EXPECT_EQ(text(std::string("SELECT day_period||'|'||day_rank||'|'||estimated_minutes FROM "
                               "daily_plan_items WHERE id='") +
                   kP5 + "'"),
              "morning|5|25");
    EXPECT_EQ(
        text(std::string("SELECT ifnull(plan_value,'-')||'|'||version FROM tasks WHERE id='") +
             kT4 + "'"),
        "-|1");
    EXPECT_EQ(text("SELECT kind FROM domain_events"), "task_scheduled");
    EXPECT_EQ(text("SELECT kind FROM sync_outbox"), "accept_suggestion");
    ASSERT_EQ(accept(command), "ok");
    EXPECT_EQ(text("SELECT (SELECT count(*) FROM domain_events)||'|'||(SELECT count(*) FROM "
                   "sync_outbox)"),
              "1|1");

    add_task("6f1c1f1e-0000-4000-8000-000000000113", ",plan_value",
             R"(,'{"kind":"date","date":"2026-01-08"}')");
    auto empty_morning = schedule_of("6f1c1f1e-0000-4000-8000-000000000113", kO6, "2026-01-09");
    empty_morning.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c4";
    ASSERT_EQ(accept(empty_morning), "ok");
    EXPECT_EQ(
        text("SELECT day_rank FROM daily_plan_items WHERE id='" + empty_morning.plan_id + "'"),
        "1");
    EXPECT_EQ(text("SELECT plan_value FROM tasks WHERE id='6f1c1f1e-0000-4000-8000-000000000113'"),
              R"({"kind":"date","date":"2026-01-08"})");
}

TEST_F(Scheduling, AcceptTakesWaitingAndPlannedTasksAndKeepsTheDaysItem) {
    add_task("6f1c1f1e-0000-4000-8000-000000000114", ",waiting", ",1");
    auto waiting = schedule_of("6f1c1f1e-0000-4000-8000-000000000114", kO5, "2026-01-05");
    EXPECT_EQ(accept(waiting), "ok");

    add_task("6f1c1f1e-0000-4000-8000-000000000115");
    add_item("Pother", "6f1c1f1e-0000-4000-8000-000000000115", "2026-01-02");
    add_item("Pday", "6f1c1f1e-0000-4000-8000-000000000115", "2026-01-05", ",day_rank", ",7");
    auto planned = schedule_of("6f1c1f1e-0000-4000-8000-000000000115", kO6, "2026-01-05");
    planned.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c5";
    EXPECT_EQ(accept(planned), "ok");
    EXPECT_EQ(text("SELECT group_concat(id||':'||day_rank||':'||time_zone||':'||removed,',') FROM "
                   "(SELECT * FROM daily_plan_items WHERE "
                   "task_id='6f1c1f1e-0000-4000-8000-000000000115' ORDER BY id)"),
              "Pday:7:Asia/Shanghai:0,Pother:0:UTC:0");
}

TEST_F(Scheduling, AcceptRefusalsAreAnsweredAsTheyAre) {
    add_task("6f1c1f1e-0000-4000-8000-000000000100", ",parent_task_id",
             std::string(",'") + kT4 + "'");
    add_task("6f1c1f1e-0000-4000-8000-000000000105");
    sql("UPDATE tasks SET deleted_at='2026-01-05T00:00:00Z' WHERE "
        "id='6f1c1f1e-0000-4000-8000-000000000105'");
    add_project("J", "paused");
    add_task("6f1c1f1e-0000-4000-8000-000000000116", ",project_id", ",'J'");
    const std::string before = writes();

    auto stale = schedule_of(kT4, kO5, "2026-01-05");
    stale.expected_version = 3;
    auto negative = stale;
    negative.expected_version = -1;
    auto bad_task = schedule_of("x");
    auto bad_plan = schedule_of();
    bad_plan.plan_id = "x";
    auto zone = schedule_of();
    zone.time_zone = "asia/shanghai";
    const std::pair<ScheduleCommand, std::string> cases[] = {
        {schedule_of("6f1c1f1e-0000-4000-8000-000000000100"), kConversion},
        {stale, kConversion},
        {negative, kConversion},
        {schedule_of("6f1c1f1e-0000-4000-8000-000000000105"), kConversion},
        {schedule_of("6f1c1f1e-0000-4000-8000-000000000116"), kConversion},
        {bad_task, "Invalid task identifier"},
        {bad_plan, "Invalid plan identifier"},
        {zone, "Invalid timezone"},
        {schedule_of(kT4, kO5, "2026-02-30"), "Invalid calendar date"},
        {schedule_of(kT4, kO5, "2026-2-3"), "Expected an ISO calendar date"},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(accept(command), expected) << command.task_id;
    }
    EXPECT_EQ(writes(), before);

    ASSERT_EQ(accept(schedule_of(kT4, kO5, "2026-01-05")), "ok");
    EXPECT_EQ(accept(schedule_of(kT4, kO5, "2026-01-06")),
              "Operation reused with different content");

    sql("UPDATE projects SET status='active' WHERE id='J'");
    auto reactivated = schedule_of("6f1c1f1e-0000-4000-8000-000000000116", kO6, "2026-01-05");
    reactivated.plan_id = "6f1c1f1e-0000-4000-8000-0000000000c6";
    EXPECT_EQ(accept(reactivated), "ok");
}

}  // namespace
