#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/commands/task_detail_commands_fixture.h"

namespace {

using namespace task_detail_test;
using nlohmann::json;

constexpr const char* kConfirm = "ERR:父任务已有安排，请确认转换为汇总项后重试。";
const std::string kS1 = task(1);
const std::string kS2 = task(2);
const std::string kS3 = task(3);
const std::string kProject = "3c000000-0000-4000-8000-0000000003a1";
const std::string kSection = "3c000000-0000-4000-8000-0000000003b1";

json split_command(const std::string& operation, const std::string& parent, int version,
                   bool confirm, const json& tasks) {
    return {{"operationId", operation},      {"parentTaskId", parent}, {"expectedVersion", version},
            {"confirmSummaryPlan", confirm}, {"tasks", tasks},         {"occurredAt", kT9}};
}

const json kTwoTasks =
    json::array({{{"taskId", kS1}, {"title", " 选菜 "}}, {{"taskId", kS2}, {"title", "付款"}}});

class SubtaskCommands : public TaskFixture {
  protected:
    std::string split(const json& command) {
        return call("add_subtasks", json{{"command", command}}.dump());
    }
    std::string child(const std::string& id) {
        return text(
            "SELECT title||'|'||task_rank||'|'||parent_task_id||'|'||"
            "ifnull(project_id,'NULL')||'|'||status||'|'||version||'|'||created_at FROM "
            "tasks WHERE id=" +
            quoted(id));
    }
    std::string split_payload(const std::string& operation) {
        return text("SELECT payload FROM domain_events WHERE kind='task_split' AND id=" +
                    quoted(operation));
    }
    // Everything an operation could have written.
    std::string state() {
        return text(
            "SELECT (SELECT count(*) FROM tasks)||'|'||(SELECT group_concat(version) FROM "
            "tasks)||'|'||(SELECT group_concat(is_summary) FROM daily_plan_items)||'|'||"
            "(SELECT count(*) FROM project_schedules)||'|'||(SELECT count(*) FROM "
            "domain_events)||'|'||(SELECT count(*) FROM sync_outbox)");
    }
};

TEST_F(SubtaskCommands, ConfirmedSplitTurnsThePlanIntoASummaryAndAddsRankedChildren) {
    const std::string before = state();
    const std::string plan_value = text("SELECT plan_value FROM tasks WHERE id=" + quoted(kT1));
    EXPECT_EQ(split(split_command(op(4), kT1, 0, false, kTwoTasks)), kConfirm);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(log_lines().empty());

    EXPECT_EQ(split(split_command(op(4), kT1, 0, true, kTwoTasks)), "null");
    EXPECT_EQ(child(kS1), "选菜|1|" + kT1 + "|NULL|todo|0|" + kT9);
    EXPECT_EQ(child(kS2), "付款|2|" + kT1 + "|NULL|todo|0|" + kT9);
    EXPECT_EQ(text("SELECT is_summary||'|'||removed FROM daily_plan_items WHERE id=" + quoted(kP1)),
              "1|0");
    EXPECT_EQ(text("SELECT version||'|'||plan_value FROM tasks WHERE id=" + quoted(kT1)),
              "1|" + plan_value);

    const std::string created =
        "SELECT id FROM domain_events WHERE kind='subtask_created' ORDER BY rowid";
    std::set<std::string> ids;
    for (const std::string& id : {text(created), text(created + " LIMIT 1 OFFSET 1")}) {
        EXPECT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(id, op(4));
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(text("SELECT group_concat(task_id||'|'||occurred_at||'|'||payload,'\n') FROM "
                   "(SELECT * FROM domain_events WHERE kind='subtask_created' ORDER BY rowid)"),
              kS1 + "|" + kT9 + R"(|{"operationId":")" + op(4) + R"(","parentTaskId":")" + kT1 +
                  R"(","task":{"taskId":")" + kS1 + R"(","title":" 选菜 "}})" + "\n" + kS2 + "|" +
                  kT9 + R"(|{"operationId":")" + op(4) + R"(","parentTaskId":")" + kT1 +
                  R"(","task":{"taskId":")" + kS2 + R"(","title":"付款"}})");
    EXPECT_EQ(text("SELECT task_id FROM domain_events WHERE id=" + quoted(op(4))), kT1);
    EXPECT_EQ(split_payload(op(4)),
              R"({"command":{"confirmSummaryPlan":true,"expectedVersion":0,"occurredAt":")" + kT9 +
                  R"(","operationId":")" + op(4) + R"(","parentTaskId":")" + kT1 +
                  R"(","tasks":[{"taskId":")" + kS1 + R"(","title":" 选菜 "},{"taskId":")" + kS2 +
                  R"(","title":"付款"}]},"summaryPlanIds":[")" + kP1 + R"("]})");
    EXPECT_EQ(text("SELECT kind||'|'||payload||'|'||created_at FROM sync_outbox WHERE "
                   "operation_id=" +
                   quoted(op(4))),
              R"(add_subtasks|{"operationId":")" + op(4) + R"(","parentTaskId":")" + kT1 +
                  R"(","expectedVersion":0,"confirmSummaryPlan":true,"tasks":[{"taskId":")" + kS1 +
                  R"(","title":" 选菜 "},{"taskId":")" + kS2 +
                  R"(","title":"付款"}],"occurredAt":")" + kT9 + R"("}|)" + kT9);
    // The event rows of the children come first, then the split, then the outbox row.
    EXPECT_EQ(text("SELECT group_concat(kind) FROM (SELECT kind FROM domain_events WHERE "
                   "kind<>'task_captured' ORDER BY rowid)"),
              "subtask_created,subtask_created,task_split");
    EXPECT_EQ(call("list_day", R"({"date":"2026-01-05"})"), "[]");

    // A replay writes nothing; the same id with other content is refused.
    const std::string applied = state();
    EXPECT_EQ(split(split_command(op(4), kT1, 0, true, kTwoTasks)), "null");
    EXPECT_EQ(state(), applied);
    EXPECT_EQ(split(split_command(op(4), kT1, 0, true, json::array({kTwoTasks[0]}))), kRetry);
    EXPECT_EQ(state(), applied);

    // More children follow the last one; no open item is left, so no confirmation is asked.
    EXPECT_EQ(split(split_command(op(5), kT1, 1, false,
                                  json::array({{{"taskId", kS3}, {"title", "回家"}}}))),
              "null");
    EXPECT_EQ(child(kS3), "回家|3|" + kT1 + "|NULL|todo|0|" + kT9);
    EXPECT_NE(split_payload(op(5)).find(R"("summaryPlanIds":[])"), std::string::npos);
    EXPECT_EQ(number("SELECT version FROM tasks WHERE id=" + quoted(kT1)), 2);
    EXPECT_EQ(log_lines().size(), 1u);  // the reused operation id
}

TEST_F(SubtaskCommands, TrashedChildrenCountForTheBaseRank) {
    ASSERT_EQ(split(split_command(op(4), kT1, 0, true, kTwoTasks)), "null");
    sql("UPDATE tasks SET deleted_at=" + quoted(kT9) + " WHERE id=" + quoted(kS2));
    ASSERT_EQ(split(split_command(op(5), kT1, 1, false,
                                  json::array({{{"taskId", kS3}, {"title", "回家"}}}))),
              "null");
    EXPECT_EQ(number("SELECT task_rank FROM tasks WHERE id=" + quoted(kS3)), 3);
}

TEST_F(SubtaskCommands, ProjectParentLosesItsScheduleAndItsChildrenJoinItsProjectAndSection) {
    const std::string parent = task(10);
    sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES(" +
        quoted(kProject) + ",'$OWNER','搬家','',0,0," + quoted(kT9) + ")");
    sql("INSERT INTO sections(id,project_id,name) VALUES(" + quoted(kSection) + "," +
        quoted(kProject) + ",'准备')");
    sql("INSERT INTO tasks(id,owner_id,title,project_id,section_id,source,created_at,waiting) "
        "VALUES(" +
        quoted(parent) + ",'$OWNER','打包'," + quoted(kProject) + "," + quoted(kSection) +
        ",'temporary'," + quoted(kT9) + ",1)");
    sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('$OWNER'," +
        quoted(parent) + ",'2026-01-05','2026-01-07')");
    const std::string project_version = "SELECT plan_version FROM projects";
    const std::int64_t plan_version = number(project_version);

    // The parent waits, but its stored status is "todo": it can be split.
    ASSERT_EQ(split(split_command(op(4), parent, 0, false, kTwoTasks)), "null");
    EXPECT_EQ(number("SELECT count(*) FROM project_schedules"), 0);
    for (const std::string& id : {kS1, kS2}) {
        EXPECT_EQ(text("SELECT project_id||'|'||section_id FROM tasks WHERE id=" + quoted(id)),
                  kProject + "|" + kSection);
    }
    // Each child's insert and its section update, then the parent's version bump.
    EXPECT_EQ(number(project_version), plan_version + 5);
    EXPECT_NE(split_payload(op(4)).find(R"("summaryPlanIds":[])"), std::string::npos);
}

TEST_F(SubtaskCommands, RefusalsWriteNothingAndLogTheStage) {
    const std::string other = task(20);
    const std::string linked = task(21);
    const std::string first = task(22);
    for (const char* status : {"in_progress", "blocked", "completed", "cancelled"}) {
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at,status) VALUES(" +
            quoted(std::string("st-") + status) + ",'$OWNER','任务','temporary'," + quoted(kT9) +
            "," + quoted(status) + ")");
    }
    sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) VALUES(" +
        quoted(kProject) + ",'$OWNER','搬家','',0,0," + quoted(kT9) + ")");
    sql("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at) VALUES(" +
        quoted(linked) + ",'$OWNER','后续'," + quoted(kProject) + ",'temporary'," + quoted(kT9) +
        "),(" + quoted(first) + ",'$OWNER','前序'," + quoted(kProject) + ",'temporary'," +
        quoted(kT9) + ")");
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER'," +
        quoted(linked) + "," + quoted(first) + ")");

    const json one = json::array({{{"taskId", kS1}, {"title", "选菜"}}});
    struct Case {
        std::string parent;
        int version;
        json tasks;
        const std::string& answer;
    };
    const std::vector<Case> cases = {
        {"st-in_progress", 0, one, kRetry},
        {"st-blocked", 0, one, kRetry},
        {"st-completed", 0, one, kRetry},
        {"st-cancelled", 0, one, kRetry},
        {"st-in_progress", 3, one, kConflict},
        {kT1, 0, json::array(), kRetry},
        {kT1, 0, json::array({kTwoTasks[0], {{"taskId", kS2}, {"title", "  "}}}), kRetry},
        {kT1, 0, json::array({{{"taskId", "x"}, {"title", "选菜"}}}), kRetry},
        {kT1, 0, json::array({kTwoTasks[0], {{"taskId", kS1}, {"title", "再选"}}}), kRetry},
        {other, 0, one, kRetry},
        {first, 0, one, kRetry},
        {linked, 0, one, kRetry},
    };
    const std::string before = state();
    for (const Case& c : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(split(split_command(op(6), c.parent, c.version, true, c.tasks)), c.answer)
            << c.parent << c.tasks.dump();
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "subtasks");
        EXPECT_EQ(lines.back()["operationId"], op(6));
        EXPECT_EQ(state(), before);
    }
}

}  // namespace
