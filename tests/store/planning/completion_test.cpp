#include "store/planning/completion.h"

#include <gtest/gtest.h>

#include "store/planning/capture.h"
#include "store/planning/planning_fixture.h"
#include "store/planning/planning_payloads.h"

namespace {

constexpr const char* kT1 = "6f1c1f1e-0000-4000-8000-0000000000a1";
constexpr const char* kP1 = "6f1c1f1e-0000-4000-8000-0000000000b1";
constexpr const char* kO1 = "6f1c1f1e-0000-4000-8000-000000000001";
constexpr const char* kO2 = "6f1c1f1e-0000-4000-8000-000000000002";
constexpr const char* kO3 = "6f1c1f1e-0000-4000-8000-000000000003";

CompletionCommand complete_command(std::string id = kO2, std::int64_t version = 0) {
    CompletionCommand command;
    command.operation_id = std::move(id);
    command.task_id = kT1;
    command.plan_id = kP1;
    command.action = "complete";
    command.expected_version = version;
    command.execution_date = "2026-01-05";
    command.time_zone = "Asia/Shanghai";
    command.occurred_at = "2026-01-05T09:00:00.000Z";
    return command;
}

CompletionCommand undo_command(std::string id = kO3, std::optional<std::string> of = kO2) {
    auto command = complete_command(std::move(id), 1);
    command.action = "undo";
    command.completion_id = std::move(of);
    command.occurred_at = "2026-01-05T10:00:00.000Z";
    return command;
}

class Completion : public planning_test::WorkspaceFixture {
  protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        ASSERT_TRUE(
            capture_task_step(db_, CaptureCommand{kO1, kT1, kP1, "买菜", "2026-01-05",
                                                  "Asia/Shanghai", "2026-01-05T08:00:00.000Z"}));
    }
    std::string failure(const CompletionCommand& command) {
        auto result = change_task_completion(db_, command);
        return result ? "ok" : result.error().text();
    }
    std::string counts() {
        return text(
            "SELECT (SELECT count(*) FROM execution_records)||'|'||(SELECT count(*) FROM "
            "domain_events)||'|'||(SELECT count(*) FROM sync_outbox)||'|'||(SELECT "
            "version FROM tasks)");
    }
};

TEST_F(Completion, CompleteThenUndoOncePerOperation) {
    auto done = change_task_completion(db_, complete_command());
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(done->status, "completed");
    EXPECT_EQ(done->version, 1);
    EXPECT_EQ(done->active_completion_id, kO2);
    EXPECT_EQ(done->completion_date, "2026-01-05");
    auto replay = change_task_completion(db_, complete_command());
    ASSERT_TRUE(replay);
    EXPECT_EQ(planning_test::row_line(*replay), planning_test::row_line(*done));
    EXPECT_EQ(counts(), "1|2|2|1");
    EXPECT_EQ(text("SELECT id||'|'||plan_id FROM execution_records"), std::string(kO2) + "|" + kP1);
    EXPECT_EQ(text("SELECT kind FROM domain_events WHERE id='" + std::string(kO2) + "'"),
              "task_completed");
    EXPECT_EQ(text("SELECT kind FROM sync_outbox WHERE operation_id='" + std::string(kO2) + "'"),
              "complete_task");
    EXPECT_EQ(text("SELECT completed_at||'|'||plan_value FROM tasks"),
              R"(2026-01-05T09:00:00.000Z|{"kind":"date","date":"2026-01-05"})");
    EXPECT_EQ(
        text("SELECT payload FROM sync_outbox WHERE operation_id='" + std::string(kO2) + "'"),
        std::string(R"({"operationId":")") + kO2 + R"(","taskId":")" + kT1 + R"(","planId":")" +
            kP1 +
            R"(","action":"complete","expectedVersion":0,"completionId":null,"executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T09:00:00.000Z"})");

    auto undone = change_task_completion(db_, undo_command());
    ASSERT_TRUE(undone) << undone.error().text();
    EXPECT_EQ(undone->status, "todo");
    EXPECT_EQ(undone->version, 2);
    EXPECT_FALSE(undone->active_completion_id);
    EXPECT_FALSE(undone->completion_date);
    EXPECT_EQ(text("SELECT revoked_at FROM execution_records"), "2026-01-05T10:00:00.000Z");
    EXPECT_EQ(text("SELECT ifnull(completed_at,'-') FROM tasks"), "-");
    EXPECT_EQ(text("SELECT kind FROM domain_events WHERE id='" + std::string(kO3) + "'"),
              "task_completion_undone");
    EXPECT_EQ(text("SELECT kind FROM sync_outbox WHERE operation_id='" + std::string(kO3) + "'"),
              "undo_completion");
}

TEST_F(Completion, RefusalsChangeNothing) {
    auto stale = complete_command();
    stale.expected_version = 1;
    auto with_completion = complete_command();
    with_completion.completion_id = kO1;
    auto bad_case = complete_command();
    bad_case.action = "Complete";
    auto done_word = complete_command();
    done_word.action = "done";
    auto negative = complete_command();
    negative.expected_version = -1;
    auto tomorrow = complete_command();
    tomorrow.execution_date = "2026-01-06";
    auto bad_id = complete_command("x");
    auto undo_not_completed = undo_command();
    undo_not_completed.expected_version = 0;

    const std::pair<CompletionCommand, const char*> cases[] = {
        {stale, "STATE_CONFLICT"},
        {with_completion, "STATE_CONFLICT"},
        {undo_not_completed, "STATE_CONFLICT"},
        {bad_case, "Invalid completion command"},
        {done_word, "Invalid completion command"},
        {negative, "Invalid completion command"},
        {tomorrow, "Execution date does not match the user's event day"},
        {bad_id, "Invalid identifier"},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(failure(command), expected) << command.action << " " << command.expected_version;
    }
    EXPECT_EQ(counts(), "0|1|1|0");

    sql("UPDATE tasks SET waiting=1");
    EXPECT_EQ(failure(complete_command()), "STATE_CONFLICT");
    EXPECT_EQ(counts(), "0|1|1|0");
}

TEST_F(Completion, UndoNeedsTheActiveIdAndItsOwnOperation) {
    ASSERT_TRUE(change_task_completion(db_, complete_command()));
    EXPECT_EQ(failure(undo_command(kO3, kO1)), "STATE_CONFLICT");
    EXPECT_EQ(failure(undo_command(kO3, std::nullopt)), "STATE_CONFLICT");
    EXPECT_EQ(failure(undo_command(kO2)), "Operation reused with different content");
    EXPECT_EQ(counts(), "1|2|2|1");
}

TEST_F(Completion, TasksWithChildrenAndMissingItems) {
    // A live child makes a summary task; one in the trash does not (the dispatcher tests).
    add_task("C", ",parent_task_id", std::string(",'") + kT1 + "'");
    EXPECT_EQ(failure(complete_command()), "SUMMARY_TASK");
    sql("DELETE FROM tasks WHERE id='C'");
    sql(std::string("UPDATE daily_plan_items SET removed=1 WHERE id='") + kP1 + "'");
    EXPECT_EQ(failure(complete_command()),
              "no rows returned by a query that expected to return at least one row");
}

TEST_F(Completion, PredecessorAndParentRefusals) {
    add_project("J");
    sql(std::string("UPDATE tasks SET project_id='J' WHERE id='") + kT1 + "'");
    add_task("A", ",project_id", ",'J'");
    sql(std::string("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) "
                    "VALUES('$OWNER','") +
        kT1 + "','A')");
    EXPECT_EQ(failure(complete_command()), "USER:前置任务尚未完成，请先完成前置任务");
    EXPECT_EQ(counts(), "0|1|1|0");
}

TEST_F(Completion, CompletedOnAnotherDayIsListedOnTheRecordDay) {
    const std::string task = "6f1c1f1e-0000-4000-8000-0000000000a9";
    const std::string item = "6f1c1f1e-0000-4000-8000-0000000000b9";
    add_task(task);
    add_item(item, task, "2026-01-04");
    auto command = complete_command();
    command.task_id = task;
    command.plan_id = item;
    auto done = change_task_completion(db_, command);
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(done->execution_date, "2026-01-04");
    EXPECT_EQ(done->completion_date, "2026-01-05");
}

}  // namespace
