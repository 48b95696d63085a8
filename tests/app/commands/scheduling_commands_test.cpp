#include <gtest/gtest.h>

#include "app/commands/planning_commands_fixture.h"

namespace {

constexpr const char* kO4 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000004";
constexpr const char* kO5 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000005";
constexpr const char* kO6 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000006";
constexpr const char* kT4 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a4";
constexpr const char* kP5 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b5";
constexpr const char* kConflict = "ERR:安排已发生变化，请刷新后重试。";
constexpr const char* kRetry = "ERR:未能确认操作结果，请重试；相同操作不会重复保存。";

std::string schedule_args(const std::string& op, const std::string& date = "2026-01-07",
                          const std::string& zone = "Asia/Shanghai", int version = 0,
                          const std::string& plan = kP5) {
    return R"({"command":{"operationId":")" + op + R"(","taskId":")" + kT4 + R"(","planId":")" +
           plan + R"(","expectedVersion":)" + std::to_string(version) + R"(,"executionDate":")" +
           date + R"(","timeZone":")" + zone + R"(","occurredAt":"2026-01-05T08:00:00.000Z"}})";
}

class SchedulingCommands : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        ASSERT_EQ(call("capture_inbox",
                       std::string(R"({"command":{"operationId":")") + kO4 + R"(","taskId":")" +
                           kT4 + R"(","title":"读书","occurredAt":"2026-01-05T08:00:00.000Z"}})"),
                  "null");
        sql(std::string("UPDATE tasks SET default_estimated_minutes=25 WHERE id='") + kT4 + "'");
    }
};

TEST_F(SchedulingCommands, ScheduleLeavesTheInboxAndMapsItsFailures) {
    EXPECT_EQ(call("schedule_task", schedule_args(kO5)), "null");
    EXPECT_EQ(call("schedule_task", schedule_args(kO5)), "null");
    EXPECT_EQ(call("list_inbox", "{}"), "[]");
    EXPECT_EQ(text("SELECT estimated_minutes||'|'||day_period FROM daily_plan_items"),
              "25|morning");
    EXPECT_TRUE(log_lines().empty());

    const std::string cases[][2] = {
        {schedule_args(kO6), kConflict},
        {schedule_args(kO6, "2026-01-07", "asia/shanghai"), kRetry},
        {schedule_args(kO6, "2026-01-07", "Asia/Shanghai", -1), kRetry},
        {schedule_args(kO6, "2026-1-7"), kRetry},
        {schedule_args(kO5, "2026-01-08"), kRetry},
    };
    for (const auto& [args, answer] : cases) {
        const auto before = log_lines().size();
        EXPECT_EQ(call("schedule_task", args), answer) << args;
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back()["stage"], "schedule");
    }
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 2);
}

TEST_F(SchedulingCommands, AcceptAnswersItsTextsUnchangedAndLogsNothing) {
    const std::string accept = schedule_args(kO5, "2026-01-05");
    EXPECT_EQ(call("accept_suggestion", accept), "null");
    EXPECT_EQ(call("accept_suggestion", accept), "null");
    EXPECT_EQ(call("accept_suggestion", schedule_args(kO6, "2026-01-05")),
              "ERR:任务已变化，请重新读取后转换；只安排父任务。");
    EXPECT_EQ(call("accept_suggestion", schedule_args(kO5, "2026-01-06")),
              "ERR:Operation reused with different content");
    EXPECT_EQ(call("accept_suggestion", schedule_args(kO6, "2026-01-06", "asia/shanghai", 1)),
              "ERR:Invalid timezone");
    EXPECT_EQ(call("accept_suggestion", schedule_args(kO6, "2026-01-06", "UTC", 1, "x")),
              "ERR:Invalid plan identifier");
    EXPECT_TRUE(log_lines().empty());
    EXPECT_EQ(number("SELECT count(*) FROM daily_plan_items"), 1);
    EXPECT_EQ(text("SELECT ifnull(plan_value,'NULL') FROM tasks"), "NULL");
}

}  // namespace
