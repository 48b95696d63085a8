#include "store/planning/capture.h"

#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_fixture.h"
#include "store/planning/planning_payloads.h"

namespace {

constexpr const char* kO1 = "6f1c1f1e-0000-4000-8000-000000000001";
constexpr const char* kT1 = "6f1c1f1e-0000-4000-8000-0000000000a1";
constexpr const char* kP1 = "6f1c1f1e-0000-4000-8000-0000000000b1";

CaptureCommand capture(std::string title = "  买菜\u3000") {
    return CaptureCommand{
        kO1, kT1, kP1, std::move(title), "2026-01-05", "Asia/Shanghai", "2026-01-05T08:00:00.000Z"};
}

class CaptureStep : public planning_test::WorkspaceFixture {
  protected:
    std::int64_t rows(const char* table) {
        return number(std::string("SELECT count(*) FROM ") + table);
    }
};

TEST_F(CaptureStep, WritesTaskItemEventAndOutboxOnceAndAnswersTheRow) {
    auto first = capture_task_step(db_, capture());
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_EQ(first->title, "买菜");
    EXPECT_EQ(first->task_id, kT1);
    EXPECT_EQ(first->plan_id, kP1);
    EXPECT_EQ(first->execution_date, "2026-01-05");
    EXPECT_EQ(first->status, "todo");
    EXPECT_EQ(first->source, "temporary");
    EXPECT_EQ(first->day_period, "morning");
    EXPECT_EQ(first->version, 0);

    auto again = capture_task_step(db_, capture());
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(planning_test::row_line(*again), planning_test::row_line(*first));

    for (const char* table : {"tasks", "daily_plan_items", "sync_outbox", "domain_events"}) {
        EXPECT_EQ(rows(table), 1) << table;
    }
    const std::string payload =
        std::string(R"({"operationId":")") + kO1 + R"(","taskId":")" + kT1 + R"(","planId":")" +
        kP1 +
        R"(","title":"  买菜　","executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"})";
    EXPECT_EQ(text("SELECT id||'|'||kind||'|'||payload FROM domain_events"),
              std::string(kO1) + "|task_captured|" + payload);
    EXPECT_EQ(text("SELECT kind||'|'||protocol_version||'|'||created_at||'|'||payload FROM "
                   "sync_outbox"),
              "capture_task|1|2026-01-05T08:00:00.000Z|" + payload);
    EXPECT_EQ(text("SELECT plan_value FROM tasks"), R"({"kind":"date","date":"2026-01-05"})");
    EXPECT_EQ(text("SELECT time_zone||'|'||created_at FROM daily_plan_items"),
              "Asia/Shanghai|2026-01-05T08:00:00.000Z");
}

TEST_F(CaptureStep, ReusedIdWithOtherContentWritesNothing) {
    ASSERT_TRUE(capture_task_step(db_, capture()));
    auto reused = capture_task_step(db_, capture("买菜2"));
    ASSERT_FALSE(reused);
    EXPECT_EQ(reused.error().text(),
              "An operation identifier cannot be reused for different content");
    EXPECT_EQ(rows("tasks"), 1);
    EXPECT_EQ(text("SELECT title FROM tasks"), "买菜");
}

TEST_F(CaptureStep, ReplayWhoseItemIsGoneFailsOnTheRowRead) {
    ASSERT_TRUE(capture_task_step(db_, capture()));
    sql(std::string("DELETE FROM daily_plan_items WHERE id='") + kP1 + "'");
    auto replay = capture_task_step(db_, capture());
    ASSERT_FALSE(replay);
    EXPECT_EQ(replay.error().text(),
              "no rows returned by a query that expected to return at least one row");
    EXPECT_EQ(rows("daily_plan_items"), 0);
    EXPECT_EQ(rows("sync_outbox"), 1);
}

TEST_F(CaptureStep, ExistingTaskIdFailsWithTheDatabaseTextAndLeavesNothing) {
    add_task(kT1);
    auto failed = capture_task_step(db_, capture());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().starts_with("error returned from database: (code: "))
        << failed.error().text();
    EXPECT_EQ(rows("sync_outbox"), 0);
    EXPECT_EQ(rows("daily_plan_items"), 0);
}

TEST_F(CaptureStep, PayloadEscapesQuotesAndControlsAndKeepsChineseRaw) {
    ASSERT_TRUE(capture_task_step(db_, capture("a\"b\n")));
    const std::string stored = text("SELECT payload FROM sync_outbox");
    EXPECT_NE(stored.find(R"("title":"a\"b\n")"), std::string::npos) << stored;
    EXPECT_EQ(text("SELECT title FROM tasks"), "a\"b");
    EXPECT_EQ(text("SELECT payload FROM domain_events"), stored);
}

}  // namespace
