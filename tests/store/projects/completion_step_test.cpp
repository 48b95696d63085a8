/*
 * Runs one status change of a task at a time against a real workspace database and checks what it
 * leaves in tasks, plan items and execution records. Each test prepares rows with the fixture's
 * helpers, calls step, which commits when the change is accepted, and then reads the tables or the
 * refusal text. Completion is the richest case, since it also needs a plan item for its record to
 * point at. The last test covers the rule that turns database messages into user messages.
 */
#include "store/projects/completion_step.h"

#include <gtest/gtest.h>

#include "store/planning/planning_fixture.h"

namespace {

// Becomes the id of the execution record, so a test can write one record through step.
constexpr const char* kOp = "0b9a9e56-1111-4c4c-8888-000000000001";
constexpr const char* kAt = "2025-03-01T08:00:00Z";

class CompletionStepTest : public planning_test::WorkspaceFixture {
  protected:
    StoreResult<void> step(const std::string& task, std::string_view status,
                           std::string_view reason = "", bool allow_summary = false,
                           std::optional<std::string_view> plan_id = std::nullopt) {
        auto connection = db_.pool->acquire();
        EXPECT_TRUE(connection);
        auto transaction = connection->begin();
        EXPECT_TRUE(transaction);
        CompletionStep input;
        input.owner_id = db_.owner_id;
        input.task_id = task;
        input.plan_id = plan_id;
        input.status = status;
        input.reason = reason;
        input.operation_id = kOp;
        input.execution_date = "2025-03-01";
        input.time_zone = "UTC";
        input.occurred_at = kAt;
        input.allow_summary = allow_summary;
        auto result = complete_task_step(*connection, input);
        // A refused change is left uncommitted, so later steps in the same test start from the
        // state before it.
        if (result) {
            EXPECT_TRUE(transaction->commit());
        }
        return result;
    }
    std::string task_row(const std::string& id) {
        return text(
            "SELECT status||'|'||status_reason||'|'||version||'|'||"
            "ifnull(active_completion_id,'-')||'|'||ifnull(completed_at,'-')||'|'||"
            "ifnull(plan_value,'-') FROM tasks WHERE id='" +
            id + "'");
    }
};

TEST_F(CompletionStepTest, LooseTaskWithoutPlanGetsAHiddenItem) {
    add_task("T", ",default_estimated_minutes", ",25");
    ASSERT_TRUE(step("T", "completed"));
    // The item made for the record takes the execution date and the task's default 25 minutes. It
    // is marked removed, which keeps it out of the day list.
    EXPECT_EQ(text("SELECT execution_date||'|'||removed||'|'||ifnull(estimated_minutes,'-') FROM "
                   "daily_plan_items WHERE task_id='T'"),
              "2025-03-01|1|25");
    EXPECT_EQ(text("SELECT plan_id=(SELECT id FROM daily_plan_items WHERE task_id='T') FROM "
                   "execution_records WHERE id='" +
                   std::string(kOp) + "'"),
              "1");
    // The plan value stays NULL: the hidden item does not count as a plan for the task.
    EXPECT_EQ(task_row("T"), std::string("completed||1|") + kOp + "|" + kAt + "|-");
    auto item_id = text("SELECT id FROM daily_plan_items WHERE task_id='T'");
    // A generated id has the 36 characters of a UUID, with the version digit 4 at index 14.
    EXPECT_EQ(item_id.size(), 36u);
    EXPECT_EQ(item_id[14], '4');
}

TEST_F(CompletionStepTest, ProjectTaskKeepsTheNewItemVisible) {
    add_project("J");
    add_task("T", ",project_id", ",'J'");
    ASSERT_TRUE(step("T", "completed"));
    // Unlike a loose task, a project task gets an item that is not marked removed.
    EXPECT_EQ(number("SELECT removed FROM daily_plan_items WHERE task_id='T'"), 0);
}

TEST_F(CompletionStepTest, RemovedItemOfTheDayIsRevived) {
    add_project("J");
    add_task("T", ",project_id", ",'J'");
    add_item("R", "T", "2025-03-01", ",removed", ",1");
    // Starts from no plan value, so the last check shows that reviving the item does not set one.
    sql("UPDATE tasks SET plan_value=NULL WHERE id='T'");
    ASSERT_TRUE(step("T", "completed"));
    // The removed item is reused instead of a second one being added for the same day.
    EXPECT_EQ(text("SELECT group_concat(id||'|'||removed) FROM daily_plan_items"), "R|0");
    EXPECT_EQ(text("SELECT plan_id FROM execution_records"), "R");
    EXPECT_EQ(text("SELECT ifnull(plan_value,'-') FROM tasks WHERE id='T'"), "-");
}

TEST_F(CompletionStepTest, RecordDayIsTheExecutionDateWhateverTheItem) {
    add_task("T");
    add_item("P", "T", "2025-02-27");
    // The item is named explicitly, so it serves the completion although it is dated two days
    // before the execution date. The record takes the 1st of March, the plan value keeps the 27th
    // of February, and no item is added.
    ASSERT_TRUE(step("T", "completed", "", false, "P"));
    EXPECT_EQ(text("SELECT plan_id||'|'||execution_date FROM execution_records"), "P|2025-03-01");
    EXPECT_EQ(text("SELECT plan_value FROM tasks"), R"({"kind":"date","date":"2025-02-27"})");
    EXPECT_EQ(number("SELECT count(*) FROM daily_plan_items"), 1);
}

TEST_F(CompletionStepTest, ActiveRecordRefusesASecondCompletionAndUndoRevokesIt) {
    add_task("T");
    add_item("P", "T", "2025-03-01");
    ASSERT_TRUE(step("T", "completed"));
    auto again = step("T", "completed");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), "STATE_CONFLICT");
    ASSERT_TRUE(step("T", "todo"));
    EXPECT_EQ(text("SELECT revoked_at FROM execution_records"), kAt);
    // Version 2 counts the completion and the undo; the refused attempt between them added
    // nothing. The undo also clears the active completion and its time, but the record stays,
    // marked revoked.
    EXPECT_EQ(task_row("T"), R"(todo||2|-|-|{"kind":"date","date":"2025-03-01"})");
}

TEST_F(CompletionStepTest, ReasonIsKeptOnlyForBlockedAndCancelled) {
    add_task("T");
    ASSERT_TRUE(step("T", "blocked", "r"));
    EXPECT_EQ(task_row("T"), "blocked|r|1|-|-|-");
    ASSERT_TRUE(step("T", "todo", "r"));
    EXPECT_EQ(task_row("T"), "todo||2|-|-|-");
}

TEST_F(CompletionStepTest, UnfinishedPredecessorRefusesStartAndCompletion) {
    add_project("J");
    add_task("A", ",project_id", ",'J'");
    add_task("T", ",project_id", ",'J'");
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','T','A')");
    for (const char* status : {"in_progress", "completed"}) {
        auto refused = step("T", status);
        ASSERT_FALSE(refused) << status;
        EXPECT_EQ(refused.error().text(), "USER:前置任务尚未完成，请先完成前置任务");
    }
    // Blocking is still allowed while the predecessor is open.
    EXPECT_TRUE(step("T", "blocked", "r"));
    sql("UPDATE tasks SET status='cancelled' WHERE id='A'");
    // Cancelling the predecessor does not release the task.
    EXPECT_FALSE(step("T", "in_progress"));
}

TEST_F(CompletionStepTest, SummaryTasks) {
    add_task("S");
    // Having a child is what makes S a summary task.
    add_task("C", ",parent_task_id", ",'S'");
    auto refused = step("S", "completed");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "SUMMARY_TASK");

    // With allow_summary the status, reason and version change as usual, but neither a record nor
    // a plan item is written.
    ASSERT_TRUE(step("S", "blocked", "r", true));
    EXPECT_EQ(task_row("S"), "blocked|r|1|-|-|-");
    EXPECT_EQ(number("SELECT count(*) FROM execution_records"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM daily_plan_items"), 0);
}

TEST_F(CompletionStepTest, SummaryPathPassesTriggerRefusals) {
    add_task("P");
    add_task("S", ",parent_task_id", ",'P'");
    add_task("C", ",parent_task_id", ",'S'");
    // Completed from the bottom up, so that S then has a completed parent and cannot be reopened
    // before it.
    ASSERT_TRUE(step("C", "completed"));
    ASSERT_TRUE(step("S", "completed", "", true));
    ASSERT_TRUE(step("P", "completed", "", true));
    auto reopen = step("S", "todo", "", true);
    ASSERT_FALSE(reopen);
    EXPECT_EQ(reopen.error().text(), "USER:请先重开父任务");

    add_task("D");
    add_task("D1", ",parent_task_id", ",'D'");
    sql("UPDATE tasks SET deleted_at='2025-03-01T00:00:00Z' WHERE id='D'");
    auto trashed = step("D", "blocked", "r", true);
    // The trigger's text for a trashed task is not a user message, so the whole database error
    // comes through unchanged.
    ASSERT_FALSE(trashed);
    EXPECT_TRUE(trashed.error().text().starts_with("error returned from database: (code: "))
        << trashed.error().text();
    EXPECT_TRUE(trashed.error().text().ends_with("Deleted task")) << trashed.error().text();
}

TEST(TriggerMessageRule, TakesTheTextAfterTheLastCodeParenthesis) {
    // In these cases the text after the last ") " is taken, or the whole text when there is none.
    // If it begins with 请 it is returned with "USER:" in front; otherwise, as with "Deleted task"
    // or an empty remainder, the input comes back whole.
    EXPECT_EQ(trigger_message_rule("error returned from database: (code: 1811) 请先重开项目"),
              "USER:请先重开项目");
    EXPECT_EQ(trigger_message_rule("error returned from database: (code: 1811) Deleted task"),
              "error returned from database: (code: 1811) Deleted task");
    EXPECT_EQ(trigger_message_rule("请先明确处理未结束子任务"), "USER:请先明确处理未结束子任务");
    EXPECT_EQ(trigger_message_rule("a) b) 请x"), "USER:请x");
    EXPECT_EQ(trigger_message_rule("x) "), "x) ");
}

}  // namespace
