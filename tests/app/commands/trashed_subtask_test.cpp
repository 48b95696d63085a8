// A task whose only subtask went to the trash is a plain task again, on every road that tests
// whether a task is a leaf: the day list, the personal list, the board, the project's end, the
// plan's links, deleting its project and moving it. Each subtask is trashed through the trash
// command, as the user does it; a restore afterwards finds its parent where it can.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/workspace_commands_fixture.h"

namespace {

using namespace workspace_test;
using nlohmann::json;

// The prefix leaves room for two digits in the last group, so n must lie between 0 and 89: id(1)
// ends in 11 and id(80) in 90. A larger n would make an id one character too long.
std::string id(int n) { return "3c000000-0000-4000-8000-0000000000" + std::to_string(10 + n); }
// Numbers 80 to 82 keep these ids apart from the tasks, which the tests number from 1.
const std::string kJ2 = id(80), kJ3 = id(81), kPlan = id(82);

class TrashedSubtask : public WorkspaceFixture {
  protected:
    // The base set-up runs first, because the insert needs its database. The zone is the one the
    // day list and board requests send.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Asia/Shanghai')");
    }

    // The counter moves before the id is made, so calls_ holds the number of the last id given out
    // and op(calls_ + 1) tells the next one in advance.
    std::string next_op() { return op(++calls_); }
    // Read afresh for each request, since an earlier command in the same test may have moved the
    // version.
    std::int64_t version(const std::string& task) {
        return number("SELECT version FROM tasks WHERE id=" + quoted(task));
    }
    std::string status_of(const std::string& task) {
        return text(
            "SELECT status||'|'||ifnull(project_id,'-')||'|'||ifnull(parent_task_id,'-')||"
            "'|'||(deleted_at IS NOT NULL) FROM tasks WHERE id=" +
            quoted(task));
    }
    // The [id, version] pairs of the tasks not in the trash, in id order. It must be read just
    // before the command that carries it, and a trashed subtask is absent from it.
    json live_pairs() {
        return json::parse(
            text("SELECT json_group_array(json_array(id,version)) FROM (SELECT id,version FROM "
                 "tasks WHERE deleted_at IS NULL ORDER BY id)"));
    }
    std::string envelope(const std::string& operation, const json& action) {
        return json{
            {"command", {{"operationId", operation}, {"occurredAt", kT0}, {"action", action}}}}
            .dump();
    }

    // The parent with one subtask, then the subtask deleted through the trash; answers the
    // trash batch's id.
    std::string parent_with_trashed_child(const std::string& parent, const std::string& child,
                                          const std::optional<std::string>& project = kJ1) {
        // The parent goes in first, since the child's row refers to it. The extra column and value
        // begin with a comma because they extend the lists of the insert.
        task_row(parent, project);
        task_row(child, project, ",parent_task_id", "," + quoted(parent));
        // The operation id of the delete doubles as the batch id, which a later restore sends as
        // batchId.
        const std::string batch = next_op();
        // At this point the subtask is still live, so the expected pairs hold both it and its
        // parent, along with the live tasks the test made earlier.
        const json remove = {{"type", "delete"},
                             {"targetType", "task"},
                             {"id", child},
                             {"expectedVersion", version(child)},
                             {"mode", "cascade"},
                             {"confirmAll", false},
                             {"expectedTasks", live_pairs()}};
        // "null" is the answer of a command that succeeded with nothing to return. EXPECT is used
        // since ASSERT cannot leave a function that returns a value.
        EXPECT_EQ(call("trash_command", envelope(batch, remove)), "null");
        return batch;
    }

    // Sends one day-list action on the plan row kPlan. The completionId key is left out altogether
    // unless a completion is given, which the undo needs.
    std::string day_list(const std::string& task, const std::string& action,
                         const std::string& completion = "") {
        const std::string plan = kPlan;
        return call("change_completion",
                    R"({"command":{"operationId":")" + next_op() + R"(","taskId":")" + task +
                        R"(","planId":")" + plan + R"(","action":")" + action +
                        R"(","expectedVersion":)" + std::to_string(version(task)) +
                        (completion.empty() ? "" : R"(,"completionId":")" + completion + "\"") +
                        R"(,"executionDate":"2026-01-05","timeZone":"Asia/Shanghai",)"
                        R"("occurredAt":")" +
                        kT0 + R"("}})");
    }
    std::string personal(const json& action) {
        return call("productivity_command", envelope(next_op(), action));
    }
    // confirmRelated stays false, so a "null" answer shows that the change went through without
    // the user confirming anything about other tasks.
    std::string personal_status(const std::string& task, const std::string& status) {
        return personal({{"type", "status"},
                         {"id", task},
                         {"status", status},
                         {"confirmRelated", false},
                         {"expectedTasks", live_pairs()},
                         {"expectedVersion", version(task)}});
    }
    // The board takes its request as flat fields with a kind, not as an action in an envelope. The
    // reason is empty except where the test cancels.
    std::string board_status(const std::string& task, const std::string& status,
                             const std::string& reason = "") {
        return call("project_workspace",
                    R"({"command":{"operationId":")" + next_op() + R"(","occurredAt":")" + kT0 +
                        R"(","kind":"status","taskId":")" + task + R"(","expectedVersion":)" +
                        std::to_string(version(task)) + R"(,"status":")" + status +
                        R"(","reason":")" + reason +
                        R"(","date":"2026-01-05","timeZone":"Asia/Shanghai"}})");
    }

    int calls_ = 0;
};

TEST_F(TrashedSubtask, ItsParentIsCompletedReopenedAndCancelledOnEveryList) {
    // The day list.
    parent_with_trashed_child(id(1), id(2));
    // The day list acts through a plan item, so one is made for the parent, with the same date and
    // zone that day_list sends.
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES(" +
        quoted(kPlan) + ",'$OWNER'," + quoted(id(1)) + ",'2026-01-05','Asia/Shanghai'," +
        quoted(kT0) + ")");
    // The undo names the completion by the operation that made it. The id has to be worked out
    // before day_list takes it: the trash command used op(1), so this is op(2).
    const std::string completion = op(calls_ + 1);
    const std::string completed = day_list(id(1), "complete");
    // The day list answers with a JSON object where the other commands answer "null"; on a failure
    // the answer itself is printed.
    EXPECT_TRUE(completed.starts_with("{")) << completed;
    EXPECT_EQ(status_of(id(1)), "completed|" + kJ1 + "|-|0");
    EXPECT_TRUE(day_list(id(1), "undo", completion).starts_with("{"));
    EXPECT_EQ(status_of(id(1)), "todo|" + kJ1 + "|-|0");

    // The personal list, with and without a project.
    parent_with_trashed_child(id(3), id(4), std::nullopt);
    // One task goes through all four states in turn, so it is also reopened from completed and
    // taken up again after being cancelled. Version and live pairs are read anew in each round.
    for (const char* status : {"completed", "todo", "cancelled", "in_progress"}) {
        EXPECT_EQ(personal_status(id(3), status), "null") << status;
        EXPECT_EQ(status_of(id(3)), std::string(status) + "|-|-|0");
    }

    // The board.
    parent_with_trashed_child(id(5), id(6));
    EXPECT_EQ(board_status(id(5), "completed"), "null");
    EXPECT_EQ(board_status(id(5), "todo"), "null");
    EXPECT_EQ(board_status(id(5), "cancelled", "不做了"), "null");
    EXPECT_EQ(status_of(id(5)), "cancelled|" + kJ1 + "|-|0");
    // Completing, reopening and cancelling on the board leave one execution record for the task.
    EXPECT_EQ(number("SELECT count(*) FROM execution_records WHERE task_id=" + quoted(id(5))), 1);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(TrashedSubtask, ItsProjectFinishesWithTheRestCancelled) {
    parent_with_trashed_child(id(1), id(2));
    // Both expected versions are read after the subtask was trashed, so they are current when the
    // command runs.
    const json finish = {
        {"type", "project"},
        {"id", kJ1},
        {"expectedVersion", number("SELECT version FROM projects WHERE id=" + quoted(kJ1))},
        {"status", "completed"},
        {"archive", false},
        {"focused", false},
        {"cancelRemaining", true},
        {"expectedPlanVersion", plan_version()}};
    EXPECT_EQ(personal(finish), "null");
    EXPECT_EQ(status_of(id(1)), "cancelled|" + kJ1 + "|-|0");
    EXPECT_EQ(status_of(id(2)), "todo|" + kJ1 + "|" + id(1) + "|1");
    EXPECT_EQ(text("SELECT status FROM projects WHERE id=" + quoted(kJ1)), "completed");
}

TEST_F(TrashedSubtask, ItTakesAPlanLinkAndItsSubtaskComesBackAtTheTopLevel) {
    const std::string batch = parent_with_trashed_child(id(1), id(2));
    task_row(id(3));
    // Both tasks are entered without dates, and the second names the first as its predecessor. The
    // first is the one with the trashed subtask, so the link is accepted only if it counts as a
    // leaf.
    const std::string schedule =
        R"({"command":{"operationId":")" + next_op() + R"(","occurredAt":")" + kT0 +
        R"(","kind":"schedule","projectId":")" + kJ1 + R"(","expectedPlanVersion":)" +
        std::to_string(plan_version()) + R"(,"entries":[)" + R"({"taskId":")" + id(1) +
        R"(","start":null,"end":null,"dependencies":[]},)" + R"({"taskId":")" + id(3) +
        R"(","start":null,"end":null,"dependencies":[")" + id(1) + R"("]}]}})";
    EXPECT_EQ(call("project_workspace", schedule), "null");
    // Reads as task<predecessor.
    EXPECT_EQ(text("SELECT task_id||'<'||predecessor_id FROM task_dependencies"),
              id(3) + "<" + id(1));

    // A linked task stays a leaf: its subtask is restored beside it.
    EXPECT_EQ(call("trash_command", envelope(next_op(), {{"type", "restore"}, {"batchId", batch}})),
              "null");
    // The parent field is now empty: hanging the subtask under its old parent again would give a
    // linked task a child.
    EXPECT_EQ(status_of(id(2)), "todo|" + kJ1 + "|-|0");
    EXPECT_EQ(number("SELECT count(*) FROM task_dependencies"), 1);
}

TEST_F(TrashedSubtask, ItsProjectIsDeletedKeepingItAndItMovesToAnotherProject) {
    project_row(kJ2);
    project_row(kJ3);
    // Deleting the project, keeping its tasks: the task leaves it, the trashed subtask stays.
    parent_with_trashed_child(id(1), id(2), kJ2);
    const json detach = {
        {"type", "delete"},
        {"targetType", "project"},
        {"id", kJ2},
        {"expectedVersion", number("SELECT version FROM projects WHERE id=" + quoted(kJ2))},
        {"mode", "detach"},
        {"confirmAll", false},
        {"expectedTasks", live_pairs()}};
    EXPECT_EQ(call("trash_command", envelope(next_op(), detach)), "null");
    EXPECT_EQ(status_of(id(1)), "todo|-|-|0");
    // The row still points at the deleted project and at its parent, as it did when it was
    // trashed.
    EXPECT_EQ(status_of(id(2)), "todo|" + kJ2 + "|" + id(1) + "|1");

    // Moving the task to another project; its subtask, restored, stays in the first project.
    const std::string batch = parent_with_trashed_child(id(3), id(4));
    // A confirmCount of 1 covers the task alone, although the trashed subtask's row still names it
    // as parent.
    const json move = {{"type", "move"},
                       {"id", id(3)},
                       {"expectedVersion", version(id(3))},
                       {"confirmCount", 1},
                       {"expectedTasks", live_pairs()},
                       {"projectId", kJ3},
                       {"parentId", nullptr},
                       {"sectionId", nullptr}};
    EXPECT_EQ(personal(move), "null");
    EXPECT_EQ(status_of(id(3)), "todo|" + kJ3 + "|-|0");
    EXPECT_EQ(call("trash_command", envelope(next_op(), {{"type", "restore"}, {"batchId", batch}})),
              "null");
    // The parent is now in kJ3, so the subtask returns to kJ1 without a parent rather than
    // following it.
    EXPECT_EQ(status_of(id(4)), "todo|" + kJ1 + "|-|0");

    // A task outside any project joins one.
    parent_with_trashed_child(id(5), id(6), std::nullopt);
    // This command takes its fields directly, with no action object, and the task starts with no
    // project at all.
    EXPECT_EQ(call("assign_project",
                   R"({"command":{"operationId":")" + next_op() + R"(","taskId":")" + id(5) +
                       R"(","projectId":")" + kJ3 + R"(","expectedVersion":)" +
                       std::to_string(version(id(5))) + R"(,"occurredAt":")" + kT0 + R"("}})"),
              "null");
    EXPECT_EQ(status_of(id(5)), "todo|" + kJ3 + "|-|0");
    EXPECT_TRUE(log_lines().empty());
}

}  // namespace
