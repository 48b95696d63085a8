// The rules that the schema of migrations 5 to 12 enforces on projects, task trees, dependencies,
// next actions, sections, labels and the trash, checked on a database of the whole sequence.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "store/migrations/schema_rules_fixture.h"

using namespace store_test;

namespace {

const char* const report_11 =
    "每日安排最新有效日期作为初始计划，原安排与重点历史全部保留；甘特窗口不转换。旧截止保留确定时刻"
    "。"
    "P4 "
    "为新增默认值，旧重要标记不变。旧归档含未完成工作者恢复为暂停，其他归档保留并用创建时间作为兼容"
    "归档标记。多级树与叶子进度保留，新入口同时显示顶层统计。";

const char* const now_pattern = R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)";

TEST(SchemaAtVersion12, HoldsItsTablesTriggersIndexesAndReport) {
    TempDir dir;
    make_database_at_version(dir / "v12.db", 12);
    auto database = open_database(dir / "v12.db");
    ASSERT_TRUE(database);
    EXPECT_EQ(query_integer(*database,
                            "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                            "AND name NOT LIKE 'sqlite_%' AND name <> '_schema_migrations'"),
              26);
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
              44);
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                         "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)"),
              "daily_plan_by_date,history_by_task,one_active_completion,plan_owner_task_id,"
              "task_parent,tasks_by_project,trash_owner");
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM migration_reports"), 1);
    EXPECT_EQ(query_integer(*database, "SELECT version FROM migration_reports"), 11);
    EXPECT_EQ(query_text(*database, "SELECT report FROM migration_reports"), report_11);
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(description, ',') FROM "
                         "(SELECT description FROM _schema_migrations "
                         "WHERE version BETWEEN 5 AND 12 ORDER BY version)"),
              "projects,task details,subtasks,project workspace,day periods,capture records,"
              "productivity,trash");
}

// ---------------------------------------------------------------------------------------------
// Projects, trees and dependencies.

class TreeRules : public SchemaRulesTest {
  protected:
    void SetUp() override {
        SchemaRulesTest::SetUp();
        add_project("P");
        add_project("Q");
        add_project("T");
        add_task("a", "P");
        add_task("a1", "P", "a");
        add_task("trashed", "P");
        add_task("done", "P", std::nullopt, "completed");
        add_task("dropped", "P", std::nullopt, "cancelled");
        add_task("d1", "P");
        add_task("d2", "P");
        add_task("e1", "P");
        add_task("e2", "P");
        add_task("e3", "P");
        add_task("q", "Q");
        add_task("loose");
        add_task("in_t", "T");
        // A subtask outside any project, under a parent outside any project, is accepted.
        add_task("loose_child", std::nullopt, "loose");
        add_task("loose2");
        must(
            "UPDATE tasks SET deleted_at = '2024-02-01T00:00:00.000Z' "
            "WHERE id IN ('trashed', 'in_t')");
        must(
            "INSERT INTO task_dependencies VALUES ('o', 'd1', 'd2'), ('o', 'e1', 'e2'), "
            "('o', 'e2', 'e3')");
    }
};

TEST_F(TreeRules, RefusesWhatBreaksProjectsTreesAndDependencies) {
    struct Case {
        const char* change;
        std::string sql;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"task in a missing project", task_insert("n", "nowhere"), "Invalid project reference"},
        {"delete a project named by a trashed task", "DELETE FROM projects WHERE id = 'T'",
         "Project still has tasks"},
        {"delete a parent", "DELETE FROM tasks WHERE id = 'a'", "Parent still has children"},
        {"subtask under itself", task_insert("s", "P", "s"), "Invalid parent reference"},
        {"subtask under a missing parent", task_insert("s", "P", "nobody"),
         "Invalid parent reference"},
        {"subtask under a trashed parent", task_insert("s", "P", "trashed"),
         "Invalid parent reference"},
        {"subtask under a completed parent", task_insert("s", "P", "done"),
         "Invalid parent reference"},
        {"subtask under a cancelled parent", task_insert("s", "P", "dropped"),
         "Invalid parent reference"},
        {"subtask under a parent in another project", task_insert("s", "P", "q"),
         "Invalid parent reference"},
        {"subtask in a project under a parent outside any", task_insert("s", "P", "loose"),
         "Invalid parent reference"},
        {"parent of its own ancestor", "UPDATE tasks SET parent_task_id = 'a1' WHERE id = 'a'",
         "Parent cycle"},
        {"move a parent to another project", "UPDATE tasks SET project_id = 'Q' WHERE id = 'a'",
         "Child project mismatch"},
        {"move a parent out of its project", "UPDATE tasks SET project_id = NULL WHERE id = 'a'",
         "Child project mismatch"},
        {"move a child to another project", "UPDATE tasks SET project_id = 'Q' WHERE id = 'a1'",
         "Invalid parent reference"},
        {"dependency outside any project",
         "INSERT INTO task_dependencies VALUES ('o', 'loose2', 'loose_child')",
         "Invalid dependency project"},
        {"dependency across two projects", "INSERT INTO task_dependencies VALUES ('o', 'd1', 'q')",
         "Invalid dependency project"},
        {"dependency on a missing task",
         "INSERT INTO task_dependencies VALUES ('o', 'd1', 'ghost')", "Invalid dependency project"},
        {"dependency of a parent", "INSERT INTO task_dependencies VALUES ('o', 'a', 'd2')",
         "Dependency requires leaves"},
        {"dependency on a parent", "INSERT INTO task_dependencies VALUES ('o', 'd2', 'a')",
         "Dependency requires leaves"},
        {"dependency closing a loop", "INSERT INTO task_dependencies VALUES ('o', 'e3', 'e1')",
         "Dependency cycle"},
        {"dependency closing a two-step loop",
         "INSERT INTO task_dependencies VALUES ('o', 'd2', 'd1')", "Dependency cycle"},
        {"subtask under a dependent task", task_insert("s", "P", "d1"),
         "Remove dependencies before splitting"},
        {"subtask under a predecessor", task_insert("s", "P", "d2"),
         "Remove dependencies before splitting"},
        {"move under a task with a dependency",
         "UPDATE tasks SET parent_task_id = 'd1' WHERE id = 'e3'",
         "Remove dependencies before splitting"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.sql), trigger_refusal(c.message)) << c.change;
    }
}

TEST_F(TreeRules, AcceptsWhatKeepsTheRules) {
    EXPECT_EQ(task_column("loose_child", "parent_task_id"), "loose");
    EXPECT_EQ(run("INSERT INTO task_dependencies VALUES ('o', 'e3', 'd2')"), "");
    // Not even in one statement: the parent's row is checked while its child is still in P.
    EXPECT_EQ(run("UPDATE tasks SET project_id = 'Q' WHERE id IN ('a', 'a1')"),
              trigger_refusal("Child project mismatch"));
    EXPECT_EQ(run("UPDATE tasks SET parent_task_id = NULL WHERE id = 'a1'"), "");
    EXPECT_EQ(run("UPDATE tasks SET project_id = 'Q' WHERE id = 'a'"), "");
    EXPECT_EQ(run("UPDATE tasks SET parent_task_id = 'a' WHERE id = 'q'"), "");
}

TEST_F(TreeRules, SelfDependencyIsRefusedByTheCheck) {
    EXPECT_EQ(run("INSERT INTO task_dependencies VALUES ('o', 'd2', 'd2')").substr(0, 42),
              "error returned from database: (code: 275) ");
}

// ---------------------------------------------------------------------------------------------
// Lifecycle of projects and task trees.

TEST_F(SchemaRulesTest, ProjectLifecycle) {
    add_project("open");
    add_task("work", "open");
    add_project("resolved");
    add_task("finished", "resolved", std::nullopt, "completed");
    add_project("only_trash");
    add_task("trashed_open", "only_trash");
    must("UPDATE tasks SET deleted_at = '2024-02-01T00:00:00.000Z' WHERE id = 'trashed_open'");

    EXPECT_EQ(run("UPDATE projects SET status = 'archived' WHERE id = 'resolved'"),
              trigger_refusal("请先完成或取消项目"));
    EXPECT_EQ(run("UPDATE projects SET status = 'completed' WHERE id = 'open'"),
              trigger_refusal("请先处理项目未结束任务"));
    EXPECT_EQ(run("UPDATE projects SET status = 'completed' WHERE id = 'only_trash'"), "");

    must("UPDATE projects SET status = 'completed' WHERE id = 'resolved'");
    must("UPDATE projects SET status = 'archived' WHERE id = 'resolved'");
    EXPECT_EQ(text("SELECT status FROM projects WHERE id = 'resolved'"), "completed");
    const auto archived_at = text("SELECT archived_at FROM projects WHERE id = 'resolved'");
    EXPECT_TRUE(std::regex_match(archived_at, std::regex(now_pattern))) << archived_at;
    must("UPDATE projects SET archived_at = '2020-01-01T00:00:00.000Z' WHERE id = 'resolved'");
    must("UPDATE projects SET status = 'archived' WHERE id = 'resolved'");
    EXPECT_EQ(text("SELECT archived_at FROM projects WHERE id = 'resolved'"),
              "2020-01-01T00:00:00.000Z");

    must("UPDATE projects SET canceled = 1 WHERE id = 'resolved'");
    must("UPDATE projects SET status = 'active' WHERE id = 'resolved'");
    EXPECT_EQ(integer("SELECT archived_at IS NULL AND canceled = 0 FROM projects "
                      "WHERE id = 'resolved'"),
              1);
}

TEST_F(SchemaRulesTest, ClosedProjectsAndTreesRefuseOpenWork) {
    add_project("open");
    add_task("mover", "open");
    add_task("parent", "open");
    add_task("child", "open", "parent");
    add_task("closed_parent", "open");
    add_task("closed_child", "open", "closed_parent", "completed");
    must("UPDATE tasks SET status = 'completed' WHERE id = 'closed_parent'");
    add_task("cancelled_parent", "open", std::nullopt, "cancelled");
    add_project("completed");
    must("UPDATE projects SET status = 'completed' WHERE id = 'completed'");
    add_project("archived_mark");
    must("UPDATE projects SET archived_at = '2024-01-02T00:00:00.000Z' WHERE id = 'archived_mark'");
    add_project("cancelled");
    add_task("in_cancelled", "cancelled");
    must("UPDATE projects SET canceled = 1 WHERE id = 'cancelled'");

    struct Case {
        const char* change;
        std::string sql;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"open task into a completed project", task_insert("n", "completed"), "请先重开项目"},
        {"completed task into a completed project",
         task_insert("n", "completed", std::nullopt, "completed"), "请先重开项目"},
        {"task into a project with an archive mark", task_insert("n", "archived_mark"),
         "请先重开项目"},
        {"task into a cancelled project", task_insert("n", "cancelled"), "请先重开项目"},
        {"open status in a cancelled project",
         "UPDATE tasks SET status = 'todo' WHERE id = 'in_cancelled'", "请先重开项目"},
        {"move an open task into a closed project",
         "UPDATE tasks SET project_id = 'completed' WHERE id = 'mover'", "请先重开目标项目"},
        {"complete a parent with an open child",
         "UPDATE tasks SET status = 'completed' WHERE id = 'parent'", "请先明确处理未结束子任务"},
        {"cancel a parent with an open child",
         "UPDATE tasks SET status = 'cancelled' WHERE id = 'parent'", "请先明确处理未结束子任务"},
        {"reopen a child of a completed parent",
         "UPDATE tasks SET status = 'todo' WHERE id = 'closed_child'", "请先重开父任务"},
        {"move an open task under a cancelled parent",
         "UPDATE tasks SET parent_task_id = 'cancelled_parent' WHERE id = 'mover'",
         "请先重开父任务"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.sql), trigger_refusal(c.message)) << c.change;
    }
    // A closed task may move into a closed project, and a closed child may close its parent.
    EXPECT_EQ(
        run("UPDATE tasks SET status = 'completed', project_id = 'completed' WHERE id = 'mover'"),
        "");
    EXPECT_EQ(run("UPDATE tasks SET status = 'cancelled' WHERE id = 'child'"), "");
    EXPECT_EQ(run("UPDATE tasks SET status = 'completed' WHERE id = 'parent'"), "");
}

// ---------------------------------------------------------------------------------------------
// Derived task columns and the plan revision.

TEST_F(SchemaRulesTest, StatusChangesStampCompletionAndEndWaiting) {
    add_task("plain");
    must("UPDATE tasks SET waiting = 1 WHERE id = 'plain'");
    must("UPDATE tasks SET status = 'completed' WHERE id = 'plain'");
    const auto stamped = task_column("plain", "completed_at");
    EXPECT_TRUE(std::regex_match(stamped, std::regex(now_pattern))) << stamped;
    EXPECT_EQ(task_column("plain", "waiting"), "0");
    // Writing "completed" again keeps the first stamp.
    must("UPDATE tasks SET completed_at = '2024-03-01T00:00:00.000Z' WHERE id = 'plain'");
    must("UPDATE tasks SET status = 'completed' WHERE id = 'plain'");
    EXPECT_EQ(task_column("plain", "completed_at"), "2024-03-01T00:00:00.000Z");

    add_task("given");
    must(
        "UPDATE tasks SET status = 'completed', completed_at = '2024-04-01T10:00:00.000Z' "
        "WHERE id = 'given'");
    EXPECT_EQ(task_column("given", "completed_at"), "2024-04-01T10:00:00.000Z");
    must("UPDATE tasks SET status = 'cancelled' WHERE id = 'given'");
    EXPECT_EQ(task_column("given", "completed_at"), "");

    add_task("reopened");
    must("UPDATE tasks SET status = 'completed' WHERE id = 'reopened'");
    must("UPDATE tasks SET status = 'todo' WHERE id = 'reopened'");
    EXPECT_EQ(integer("SELECT completed_at IS NULL FROM tasks WHERE id = 'reopened'"), 1);
}

TEST_F(SchemaRulesTest, AnyStatusChangeOfAWaitingTaskEndsItsWaiting) {
    for (const char* status : {"in_progress", "blocked", "completed", "cancelled"}) {
        const std::string id = std::string("w_") + status;
        add_task(id);
        must("UPDATE tasks SET waiting = 1 WHERE id = '" + id + "'");
        must("UPDATE tasks SET status = '" + std::string(status) + "' WHERE id = '" + id + "'");
        EXPECT_EQ(task_column(id, "waiting"), "0") << status;
    }
    // Writing the same status is no change.
    add_task("same");
    must("UPDATE tasks SET waiting = 1 WHERE id = 'same'");
    must("UPDATE tasks SET status = 'todo' WHERE id = 'same'");
    EXPECT_EQ(task_column("same", "waiting"), "1");
}

TEST_F(SchemaRulesTest, TrashingAndCancellingAtOnceLeavesTheDerivedColumns) {
    add_task("t", std::nullopt, std::nullopt, "completed");
    must("UPDATE tasks SET completed_at = '2024-03-01T00:00:00.000Z', waiting = 1 WHERE id = 't'");
    must(
        "UPDATE tasks SET status = 'cancelled', deleted_at = '2024-03-02T00:00:00.000Z' "
        "WHERE id = 't'");
    EXPECT_EQ(task_column("t", "waiting"), "1");
    EXPECT_EQ(task_column("t", "completed_at"), "2024-03-01T00:00:00.000Z");
}

TEST_F(SchemaRulesTest, DeadlineKeepsItsTimeValue) {
    add_task("t");
    must(
        "UPDATE tasks SET deadline = '2024-05-01T08:00:00Z', deadline_time_zone = 'Asia/Shanghai' "
        "WHERE id = 't'");
    const std::string value =
        R"({"kind":"instant","atUtc":"2024-05-01T08:00:00Z","displayTimezone":"Asia/Shanghai"})";
    EXPECT_EQ(task_column("t", "deadline_value"), value);
    EXPECT_EQ(run("UPDATE tasks SET deadline_time_zone = NULL WHERE id = 't'").substr(0, 42),
              "error returned from database: (code: 275) ");
    must("UPDATE tasks SET deadline_time_zone = 'Europe/Paris' WHERE id = 't'");
    EXPECT_EQ(task_column("t", "deadline_value"), value);
    must("UPDATE tasks SET deadline = NULL, deadline_time_zone = NULL WHERE id = 't'");
    EXPECT_EQ(integer("SELECT deadline_value IS NULL FROM tasks WHERE id = 't'"), 1);

    add_task("no_zone");
    EXPECT_EQ(run("UPDATE tasks SET deadline = '2024-05-01T08:00:00Z' WHERE id = 'no_zone'")
                  .substr(0, 42),
              "error returned from database: (code: 275) ");
}

TEST_F(SchemaRulesTest, EveryTaskWriteRaisesItsProjectsPlanVersion) {
    add_project("P");
    add_project("Q");
    const auto before = plan_version("P");
    add_task("t", "P");
    EXPECT_EQ(plan_version("P"), before + 1);
    must("UPDATE tasks SET title = 'renamed' WHERE id = 't'");
    EXPECT_EQ(plan_version("P"), before + 2);
    must("UPDATE tasks SET status = 'completed' WHERE id = 't'");
    EXPECT_EQ(plan_version("P"), before + 4);
    // Only the project the task belongs to afterwards is counted.
    must("UPDATE tasks SET project_id = 'Q' WHERE id = 't'");
    EXPECT_EQ(plan_version("P"), before + 4);
    EXPECT_EQ(plan_version("Q"), 1);
}

TEST_F(SchemaRulesTest, LivePlanItemsCarryTheirDateIntoThePlan) {
    add_task("t");
    auto item = [](const std::string& id, const std::string& date, int removed, int summary) {
        return "INSERT INTO daily_plan_items (id, owner_id, task_id, execution_date, time_zone, "
               "created_at, removed, is_summary) VALUES ('" +
               id + "', 'o', 't', '" + date + "', 'UTC', '2024-05-01T00:00:00.000Z', " +
               std::to_string(removed) + ", " + std::to_string(summary) + ")";
    };
    must(item("i1", "2024-05-02", 0, 0));
    EXPECT_EQ(task_column("t", "plan_value"), R"({"kind":"date","date":"2024-05-02"})");
    must(item("i2", "2024-06-01", 1, 0));
    must(item("i3", "2024-06-02", 0, 1));
    EXPECT_EQ(task_column("t", "plan_value"), R"({"kind":"date","date":"2024-05-02"})");
    must("UPDATE daily_plan_items SET execution_date = '2024-05-03' WHERE id = 'i1'");
    EXPECT_EQ(task_column("t", "plan_value"), R"({"kind":"date","date":"2024-05-03"})");
    must("UPDATE daily_plan_items SET removed = 1 WHERE id = 'i1'");
    EXPECT_EQ(task_column("t", "plan_value"), R"({"kind":"date","date":"2024-05-03"})");
    // Bringing a removed item back counts as re-dating it.
    must("UPDATE daily_plan_items SET removed = 0 WHERE id = 'i2'");
    EXPECT_EQ(task_column("t", "plan_value"), R"({"kind":"date","date":"2024-06-01"})");

    add_task("gone");
    must("UPDATE tasks SET deleted_at = '2024-05-01T00:00:00.000Z' WHERE id = 'gone'");
    EXPECT_EQ(run("INSERT INTO daily_plan_items (id, owner_id, task_id, execution_date, time_zone, "
                  "created_at) VALUES ('g1', 'o', 'gone', '2024-05-02', 'UTC', 'x')"),
              trigger_refusal("Deleted task"));
}

// ---------------------------------------------------------------------------------------------
// Next action.

class NextAction : public SchemaRulesTest {
  protected:
    void SetUp() override {
        SchemaRulesTest::SetUp();
        add_project("N");
        add_task("next", "N");
        add_task("open_before", "N");
        add_task("done_before", "N", std::nullopt, "completed");
        add_task("waiter", "N");
        must("UPDATE tasks SET waiting = 1 WHERE id = 'waiter'");
        must(context_insert("N", "next"));
    }
    static std::string context_insert(const std::string& project,
                                      const std::optional<std::string>& next) {
        return "INSERT INTO project_context (project_id, next_action_task_id, updated_at) VALUES "
               "('" +
               project + "', " + sql_value(next) + ", '2000-01-01T00:00:00.000Z')";
    }
    bool cleared(const std::string& project = "N") {
        return integer(
                   "SELECT next_action_task_id IS NULL AND next_action_cleared = 1 "
                   "AND version = 1 FROM project_context WHERE project_id = '" +
                   project + "'") == 1;
    }
    bool kept() {
        return integer(
                   "SELECT next_action_task_id = 'next' AND next_action_cleared = 0 "
                   "AND version = 0 FROM project_context WHERE project_id = 'N'") == 1;
    }
    std::string updated_at() {
        return text("SELECT updated_at FROM project_context WHERE project_id = 'N'");
    }
};

TEST_F(NextAction, ClearsWhenTheNextActionStopsBeingReady) {
    struct Case {
        const char* change;
        std::vector<std::string> sql;  // the last statement is the change, the others set it up
        bool clears;
        bool new_updated_at;
    };
    const std::vector<Case> cases = {
        {"complete it", {"UPDATE tasks SET status = 'completed' WHERE id = 'next'"}, true, true},
        {"cancel it", {"UPDATE tasks SET status = 'cancelled' WHERE id = 'next'"}, true, true},
        {"block it", {"UPDATE tasks SET status = 'blocked' WHERE id = 'next'"}, true, true},
        {"trash it",
         {"UPDATE tasks SET deleted_at = '2024-01-02T00:00:00.000Z' WHERE id = 'next'"},
         true,
         true},
        {"start it", {"UPDATE tasks SET status = 'in_progress' WHERE id = 'next'"}, false, false},
        {"depend on a completed predecessor",
         {"INSERT INTO task_dependencies VALUES ('o', 'next', 'done_before')"},
         false,
         false},
        {"insert a subtask under it", {task_insert("sub", "N", "next")}, true, false},
        {"move a task under it",
         {"UPDATE tasks SET parent_task_id = 'next' WHERE id = 'open_before'"},
         true,
         false},
        {"depend on an open predecessor",
         {"INSERT INTO task_dependencies VALUES ('o', 'next', 'open_before')"},
         true,
         false},
        {"mark it waiting", {"UPDATE tasks SET waiting = 1 WHERE id = 'next'"}, true, false},
        {"reopen its completed predecessor",
         {"INSERT INTO task_dependencies VALUES ('o', 'next', 'done_before')",
          "UPDATE tasks SET status = 'todo' WHERE id = 'done_before'"},
         true,
         false},
        {"pause the project",
         {"UPDATE projects SET status = 'paused' WHERE id = 'N'"},
         true,
         false},
        {"cancel the project", {"UPDATE projects SET canceled = 1 WHERE id = 'N'"}, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& sql : c.sql) ASSERT_EQ(run(sql), "") << c.change << ": " << sql;
        if (c.clears) {
            EXPECT_TRUE(cleared()) << c.change;
        } else {
            EXPECT_TRUE(kept()) << c.change;
        }
        EXPECT_EQ(updated_at() != "2000-01-01T00:00:00.000Z", c.new_updated_at) << c.change;
        if (c.new_updated_at) {
            EXPECT_TRUE(std::regex_match(updated_at(), std::regex(now_pattern))) << c.change;
        }
    }
}

TEST_F(NextAction, TrashingAProjectClearsItsContextEvenWithoutNextAction) {
    add_project("E");
    must(context_insert("E", std::nullopt));
    must("UPDATE projects SET deleted_at = '2024-01-02T00:00:00.000Z' WHERE id = 'E'");
    EXPECT_TRUE(cleared("E"));
}

TEST_F(NextAction, AWaitingTaskCannotBeChosen) {
    add_project("M");
    EXPECT_EQ(run(context_insert("M", "waiter")),
              trigger_refusal("Waiting task cannot be next action"));
    EXPECT_EQ(
        run("UPDATE project_context SET next_action_task_id = 'waiter' WHERE project_id = 'N'"),
        trigger_refusal("Waiting task cannot be next action"));
    EXPECT_EQ(run("UPDATE project_context SET next_action_task_id = NULL WHERE project_id = 'N'"),
              "");
}

// ---------------------------------------------------------------------------------------------
// Sections and labels.

class Sections : public SchemaRulesTest {
  protected:
    void SetUp() override {
        SchemaRulesTest::SetUp();
        add_project("P");
        must(
            "INSERT INTO sections (id, project_id, name) VALUES ('S', 'P', 'S'), ('T', 'P', 'T'), "
            "('U', 'P', 'U')");
        add_task("root", "P");
        must("UPDATE tasks SET section_id = 'S' WHERE id = 'root'");
        add_task("child", "P", "root");
        add_task("grandchild", "P", "child");
        add_task("second", "P", "root");
        add_task("other", "P");
        must("UPDATE tasks SET section_id = 'U' WHERE id = 'other'");
    }
    std::string sections_of(const std::string& ids) {
        return text(
            "SELECT group_concat(coalesce(section_id, '-'), ',') FROM (SELECT section_id "
            "FROM tasks WHERE id IN (" +
            ids + ") ORDER BY id)");
    }
};

TEST_F(Sections, SubtasksTakeTheirParentsSection) {
    EXPECT_EQ(sections_of("'child', 'grandchild', 'second'"), "S,S,S");
    must(
        "INSERT INTO tasks (id, owner_id, title, project_id, parent_task_id, section_id, source, "
        "created_at) VALUES ('own', 'o', 'own', 'P', 'root', 'T', 'temporary', 'x')");
    EXPECT_EQ(task_column("own", "section_id"), "S");
    add_task("plain_parent", "P");
    must(
        "INSERT INTO tasks (id, owner_id, title, project_id, parent_task_id, section_id, source, "
        "created_at) VALUES ('bare', 'o', 'bare', 'P', 'plain_parent', 'T', 'temporary', 'x')");
    EXPECT_EQ(integer("SELECT section_id IS NULL FROM tasks WHERE id = 'bare'"), 1);
}

TEST_F(Sections, ASectionChangeCarriesDownTheLiveSubtree) {
    must("UPDATE tasks SET section_id = 'T' WHERE id = 'root'");
    EXPECT_EQ(sections_of("'child', 'grandchild', 'root', 'second'"), "T,T,T,T");
    must("UPDATE tasks SET deleted_at = '2024-01-02T00:00:00.000Z' WHERE id = 'second'");
    EXPECT_EQ(run("UPDATE tasks SET section_id = 'S' WHERE id = 'root'"), "");
    EXPECT_EQ(sections_of("'child', 'grandchild', 'root', 'second'"), "S,S,S,T");
    must("UPDATE tasks SET section_id = NULL WHERE id = 'root'");
    EXPECT_EQ(sections_of("'child', 'grandchild', 'root', 'second'"), "-,-,-,T");
}

TEST_F(Sections, AMovedSubtaskTakesItsNewParentsSectionWithItsSubtree) {
    must("UPDATE tasks SET parent_task_id = 'other' WHERE id = 'child'");
    EXPECT_EQ(sections_of("'child', 'grandchild', 'second'"), "U,U,S");
}

TEST_F(SchemaRulesTest, LabelNamesAreUniquePerOwnerByteForByte) {
    EXPECT_EQ(run("INSERT INTO labels (id, owner_id, name) VALUES ('l1', 'o', 'Work')"), "");
    EXPECT_EQ(run("INSERT INTO labels (id, owner_id, name) VALUES ('l2', 'o', 'work')"), "");
    EXPECT_EQ(run("INSERT INTO labels (id, owner_id, name) VALUES ('l3', 'o', ' Work')"), "");
    EXPECT_EQ(run("INSERT INTO labels (id, owner_id, name) VALUES ('l4', 'o', 'Work')"),
              "error returned from database: (code: 2067) UNIQUE constraint failed: "
              "labels.owner_id, labels.name");
}

// ---------------------------------------------------------------------------------------------
// Trash guards.

TEST_F(SchemaRulesTest, TrashedTasksAreFrozenUntilRestored) {
    add_task("t");
    must("UPDATE tasks SET deleted_at = '2024-01-02T00:00:00.000Z' WHERE id = 't'");
    EXPECT_EQ(run("UPDATE tasks SET title = 'renamed' WHERE id = 't'"),
              trigger_refusal("Deleted task"));
    EXPECT_EQ(run("UPDATE tasks SET deleted_at = '2024-01-03T00:00:00.000Z' WHERE id = 't'"),
              trigger_refusal("Deleted task"));
    EXPECT_EQ(run("UPDATE tasks SET deleted_at = NULL, title = 'restored' WHERE id = 't'"), "");
    EXPECT_EQ(task_column("t", "title"), "restored");
}

TEST_F(SchemaRulesTest, TrashedProjectsFreezeTheirTasks) {
    add_project("P");
    add_project("Other");
    add_task("live", "P");
    add_task("outside", "Other");
    must("UPDATE projects SET deleted_at = '2024-01-02T00:00:00.000Z' WHERE id = 'P'");
    EXPECT_EQ(run("UPDATE tasks SET title = 'renamed' WHERE id = 'live'"),
              trigger_refusal("Deleted project"));
    EXPECT_EQ(run(task_insert("new", "P")), trigger_refusal("Deleted project"));
    EXPECT_EQ(run("UPDATE tasks SET project_id = 'P' WHERE id = 'outside'"),
              trigger_refusal("Deleted project"));
    EXPECT_EQ(run("UPDATE projects SET name = 'renamed' WHERE id = 'P'"),
              trigger_refusal("Deleted project"));
    EXPECT_EQ(run("UPDATE tasks SET project_id = NULL WHERE id = 'live'"), "");
    EXPECT_EQ(run("UPDATE projects SET deleted_at = NULL, name = 'back' WHERE id = 'P'"), "");
}

// ---------------------------------------------------------------------------------------------
// Journal, outbox and event kinds after their rebuilds.

TEST_F(SchemaRulesTest, JournalsAdmitTheirKindsAndTheOutboxAnyKind) {
    add_project("P");
    add_task("t", "P");
    const char* const task_kinds[] = {
        "task_captured",        "task_completed",       "task_completion_undone", "task_edited",
        "task_edit_undone",     "plan_updated",         "inbox_captured",         "task_scheduled",
        "project_task_created", "task_project_changed", "task_details_saved",     "subtask_created",
        "task_split",           "task_status_changed"};
    int n = 0;
    for (const char* kind : task_kinds) {
        EXPECT_EQ(run("INSERT INTO domain_events VALUES ('e" + std::to_string(++n) +
                      "', 'o', 't', '" + kind + "', 'x', '{}')"),
                  "")
            << kind;
    }
    EXPECT_EQ(run("INSERT INTO domain_events VALUES ('e0', 'o', 't', 'project_saved', 'x', '{}')")
                  .substr(0, 42),
              "error returned from database: (code: 275) ");
    for (const char* kind :
         {"project_saved", "project_lifecycle", "task_moved", "schedule_changed"}) {
        EXPECT_EQ(run("INSERT INTO project_events VALUES ('p" + std::to_string(++n) +
                      "', 'o', 'P', '" + kind + "', 'x', '{}')"),
                  "")
            << kind;
    }
    EXPECT_EQ(run("INSERT INTO project_events VALUES ('p0', 'o', 'P', 'task_captured', 'x', '{}')")
                  .substr(0, 42),
              "error returned from database: (code: 275) ");
    EXPECT_EQ(
        run("INSERT INTO sync_outbox VALUES ('op1', 'o', 'd', 1, 'anything_at_all', '{}', 'x')"),
        "");
    EXPECT_EQ(
        run("INSERT INTO sync_outbox VALUES (NULL, 'o', 'd', 1, 'project_workspace', '{}', 'x')"),
        "");
}

}  // namespace
