// A task whose only subtask went to the trash is a plain task again, on every road that tests
// whether a task is a leaf: the day list, the personal list, the board, the project's end, the
// plan's links, deleting its project and moving it. Each subtask is trashed through the trash
// command, as the user does it; a restore afterwards finds its parent where it can.
//
// And every schema trigger's sentence that the personal list, the board, the project's lifecycle
// and the project screen's writes can meet is answered as that sentence, never as the retry
// sentence.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/workspace_commands_fixture.h"

namespace {

using namespace workspace_test;
using nlohmann::json;

std::string id(int n) { return "3c000000-0000-4000-8000-0000000000" + std::to_string(10 + n); }
const std::string kJ2 = id(80), kJ3 = id(81), kPlan = id(82);

class TrashedSubtask : public WorkspaceFixture {
  protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('$OWNER','Asia/Shanghai')");
    }

    std::string next_op() { return op(++calls_); }
    std::int64_t version(const std::string& task) {
        return number("SELECT version FROM tasks WHERE id=" + quoted(task));
    }
    std::string status_of(const std::string& task) {
        return text(
            "SELECT status||'|'||ifnull(project_id,'-')||'|'||ifnull(parent_task_id,'-')||"
            "'|'||(deleted_at IS NOT NULL) FROM tasks WHERE id=" +
            quoted(task));
    }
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
        task_row(parent, project);
        task_row(child, project, ",parent_task_id", "," + quoted(parent));
        const std::string batch = next_op();
        const json remove = {{"type", "delete"},
                             {"targetType", "task"},
                             {"id", child},
                             {"expectedVersion", version(child)},
                             {"mode", "cascade"},
                             {"confirmAll", false},
                             {"expectedTasks", live_pairs()}};
        EXPECT_EQ(call("trash_command", envelope(batch, remove)), "null");
        return batch;
    }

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
    std::string personal_status(const std::string& task, const std::string& status) {
        return personal({{"type", "status"},
                         {"id", task},
                         {"status", status},
                         {"confirmRelated", false},
                         {"expectedTasks", live_pairs()},
                         {"expectedVersion", version(task)}});
    }
    std::string board_lifecycle(const std::string& project, const std::string& status) {
        return call(
            "project_workspace",
            R"({"command":{"operationId":")" + next_op() + R"(","occurredAt":")" + kT0 +
                R"(","kind":"lifecycle","projectId":")" + project + R"(","expectedVersion":)" +
                std::to_string(number("SELECT version FROM projects WHERE id=" + quoted(project))) +
                R"(,"status":")" + status +
                R"(","focused":false,"arrangements":"keep","date":"2026-01-05"}})");
    }
    json finish_project(const std::string& project) {
        return {
            {"type", "project"},
            {"id", project},
            {"expectedVersion", number("SELECT version FROM projects WHERE id=" + quoted(project))},
            {"status", "completed"},
            {"archive", false},
            {"focused", false},
            {"cancelRemaining", true},
            {"expectedPlanVersion", plan_version(project)}};
    }
    void enabled_template(const std::string& template_id, const std::string& project) {
        sql("INSERT INTO recurrence_templates(id,owner_id,title,project_id,start_date,time_zone,"
            "interval_days) VALUES(" +
            quoted(template_id) + ",'$OWNER','每天'," + quoted(project) +
            ",'2026-01-01','Asia/Shanghai',1)");
    }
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
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES(" +
        quoted(kPlan) + ",'$OWNER'," + quoted(id(1)) + ",'2026-01-05','Asia/Shanghai'," +
        quoted(kT0) + ")");
    const std::string completion = op(calls_ + 1);
    const std::string completed = day_list(id(1), "complete");
    EXPECT_TRUE(completed.starts_with("{")) << completed;
    EXPECT_EQ(status_of(id(1)), "completed|" + kJ1 + "|-|0");
    EXPECT_TRUE(day_list(id(1), "undo", completion).starts_with("{"));
    EXPECT_EQ(status_of(id(1)), "todo|" + kJ1 + "|-|0");

    // The personal list, with and without a project.
    parent_with_trashed_child(id(3), id(4), std::nullopt);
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
    EXPECT_EQ(number("SELECT count(*) FROM execution_records WHERE task_id=" + quoted(id(5))), 1);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(TrashedSubtask, ItsProjectFinishesWithTheRestCancelled) {
    parent_with_trashed_child(id(1), id(2));
    EXPECT_EQ(personal(finish_project(kJ1)), "null");
    EXPECT_EQ(status_of(id(1)), "cancelled|" + kJ1 + "|-|0");
    EXPECT_EQ(status_of(id(2)), "todo|" + kJ1 + "|" + id(1) + "|1");
    EXPECT_EQ(text("SELECT status FROM projects WHERE id=" + quoted(kJ1)), "completed");
}

TEST_F(TrashedSubtask, ItTakesAPlanLinkAndItsSubtaskComesBackAtTheTopLevel) {
    const std::string batch = parent_with_trashed_child(id(1), id(2));
    task_row(id(3));
    const std::string schedule =
        R"({"command":{"operationId":")" + next_op() + R"(","occurredAt":")" + kT0 +
        R"(","kind":"schedule","projectId":")" + kJ1 + R"(","expectedPlanVersion":)" +
        std::to_string(plan_version()) + R"(,"entries":[)" + R"({"taskId":")" + id(1) +
        R"(","start":null,"end":null,"dependencies":[]},)" + R"({"taskId":")" + id(3) +
        R"(","start":null,"end":null,"dependencies":[")" + id(1) + R"("]}]}})";
    EXPECT_EQ(call("project_workspace", schedule), "null");
    EXPECT_EQ(text("SELECT task_id||'<'||predecessor_id FROM task_dependencies"),
              id(3) + "<" + id(1));

    // A linked task stays a leaf: its subtask is restored beside it.
    EXPECT_EQ(call("trash_command", envelope(next_op(), {{"type", "restore"}, {"batchId", batch}})),
              "null");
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
    EXPECT_EQ(status_of(id(2)), "todo|" + kJ2 + "|" + id(1) + "|1");

    // Moving the task to another project; its subtask, restored, stays in the first project.
    const std::string batch = parent_with_trashed_child(id(3), id(4));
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
    EXPECT_EQ(status_of(id(4)), "todo|" + kJ1 + "|-|0");

    // A task outside any project joins one.
    parent_with_trashed_child(id(5), id(6), std::nullopt);
    EXPECT_EQ(call("assign_project",
                   R"({"command":{"operationId":")" + next_op() + R"(","taskId":")" + id(5) +
                       R"(","projectId":")" + kJ3 + R"(","expectedVersion":)" +
                       std::to_string(version(id(5))) + R"(,"occurredAt":")" + kT0 + R"("}})"),
              "null");
    EXPECT_EQ(status_of(id(5)), "todo|" + kJ3 + "|-|0");
    EXPECT_TRUE(log_lines().empty());
}

using TriggerSentences = TrashedSubtask;

TEST_F(TriggerSentences, EachIsTheAnswerOfTheListTheBoardAndTheLifecycle) {
    const std::string open_child = id(1), finished_parent = id(2), finished_child = id(3);
    const std::string closed_task = id(4), occurrence = id(5), template_id = id(6);
    const std::string open_task = id(7), idle = id(83), closed = id(84), recurring = id(85);
    // A summary task with an open subtask, and a finished one with a finished subtask.
    task_row(id(8));
    task_row(open_child, kJ1, ",parent_task_id", "," + quoted(id(8)));
    task_row(finished_parent);
    task_row(finished_child, kJ1, ",parent_task_id,status",
             "," + quoted(finished_parent) + ",'completed'");
    sql("UPDATE tasks SET status='completed' WHERE id=" + quoted(finished_parent));
    // A finished task of a completed project.
    project_row(closed);
    task_row(closed_task, closed, ",status", ",'completed'");
    sql("UPDATE projects SET status='completed' WHERE id=" + quoted(closed));
    // A project with an enabled template and one of its occurrences.
    project_row(recurring);
    enabled_template(template_id, recurring);
    task_row(occurrence, recurring, ",recurrence_template_id,occurrence_key",
             "," + quoted(template_id) + ",'2026-01-05'");
    task_row(id(9), recurring);
    // An active project with an open task, and an idle one.
    project_row(idle);
    task_row(open_task, idle);
    sql("UPDATE tasks SET status='completed' WHERE id IN(" + quoted(occurrence) + "," +
        quoted(id(9)) + ")");

    sql("UPDATE tasks SET status='todo' WHERE id=" + quoted(id(9)));
    const struct {
        const char* where;
        std::function<std::string()> send;
        const char* sentence;
    } cases[] = {
        {"board: a summary with an open subtask completed",
         [&] { return board_status(id(8), "completed"); }, "请先明确处理未结束子任务"},
        {"board: the subtask of a finished parent reopened",
         [&] { return board_status(finished_child, "todo"); }, "请先重开父任务"},
        {"board: a task of a completed project reopened",
         [&] { return board_status(closed_task, "todo"); }, "请先重开项目"},
        {"lifecycle: a project with an open task completed",
         [&] { return board_lifecycle(idle, "completed"); }, "请先处理项目未结束任务"},
        {"lifecycle: an active project archived", [&] { return board_lifecycle(idle, "archived"); },
         "请先完成或取消项目"},
        {"lifecycle: a project with an enabled template completed",
         [&] {
             sql("UPDATE tasks SET status='completed' WHERE id=" + quoted(id(9)));
             return board_lifecycle(recurring, "completed");
         },
         "请先到重复任务停止启用模板，并明确处理未来发生项"},
        {"list: a project with an enabled template finished",
         [&] { return personal(finish_project(recurring)); },
         "请先到重复任务停止启用模板，并明确处理未来发生项"},
        {"projects: a task added to a completed project",
         [&] {
             return call("add_project_tasks",
                         R"({"command":{"operationId":")" + next_op() + R"(","projectId":")" +
                             closed + R"(","tasks":[{"taskId":")" + id(10) +
                             R"(","title":"新任务"}],"occurredAt":")" + kT0 + R"("}})");
         },
         "请先重开项目"},
        {"projects: an open task assigned to a completed project",
         [&] {
             task_row(id(11), std::nullopt);
             return call("assign_project", R"({"command":{"operationId":")" + next_op() +
                                               R"(","taskId":")" + id(11) + R"(","projectId":")" +
                                               closed + R"(","expectedVersion":0,"occurredAt":")" +
                                               kT0 + R"("}})");
         },
         "请先重开目标项目"},
        {"list: an occurrence moved under a parent",
         [&] {
             sql("UPDATE tasks SET status='todo' WHERE id=" + quoted(id(9)));
             const json move_under = {{"type", "move"},
                                      {"id", occurrence},
                                      {"expectedVersion", version(occurrence)},
                                      {"confirmCount", 1},
                                      {"expectedTasks", live_pairs()},
                                      {"projectId", recurring},
                                      {"parentId", id(9)},
                                      {"sectionId", nullptr}};
             return personal(move_under);
         },
         "重复发生项仅支持顶层任务"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(c.send(), std::string("ERR:") + c.sentence);
    }
}

}  // namespace
