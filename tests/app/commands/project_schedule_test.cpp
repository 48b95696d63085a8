/*
 * Tests the "schedule" kind of the project_workspace command, which replaces the dates and
 * dependency links of a project's live leaf tasks in one step. The schedule helper turns Entry
 * values into the command, and rows, links and everything read the tables back as short strings to
 * compare. An accepted plan raises the plan version by one and is journaled; a refused one must
 * leave tables and journals as they were. Callers therefore pass the current plan version, read
 * again after each accepted plan.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/workspace_commands_fixture.h"

namespace {

using namespace workspace_test;

// One task's line in a plan. The defaults let a test write {"A"} for a task without dates or
// predecessors; `dependencies` holds the ids that must finish first.
struct Entry {
    std::string task_id;
    std::optional<std::string> start = std::nullopt;
    std::optional<std::string> end = std::nullopt;
    std::vector<std::string> dependencies = {};
};

class ProjectSchedule : public WorkspaceFixture {
  protected:
    std::string schedule(const std::string& operation, std::int64_t version,
                         const std::vector<Entry>& entries, const std::string& project = kJ1) {
        // Created as an array on purpose: a default json value is null, so a plan without entries
        // would otherwise be sent as null instead of [].
        nlohmann::json list = nlohmann::json::array();
        for (const Entry& e : entries) {
            // Absent dates are sent as explicit nulls. The first test writes its JSON by hand
            // because it needs the keys left out altogether.
            list.push_back({{"taskId", e.task_id},
                            {"start", e.start ? nlohmann::json(*e.start) : nullptr},
                            {"end", e.end ? nlohmann::json(*e.end) : nullptr},
                            {"dependencies", e.dependencies}});
        }
        const nlohmann::json command = {{"operationId", operation},
                                        {"occurredAt", kT0},
                                        {"kind", "schedule"},
                                        {"projectId", project},
                                        {"expectedPlanVersion", version},
                                        {"entries", list}};
        return call("project_workspace", nlohmann::json{{"command", command}}.dump());
    }
    // One "task:start:end" item per row, with '-' for a missing date. The outer ifnull turns the
    // NULL that group_concat gives for an empty table into an empty string.
    std::string rows() {
        return text(
            "SELECT ifnull((SELECT group_concat(task_id||':'||ifnull(start_date,'-')||':'||"
            "ifnull(end_date,'-'),' ') FROM (SELECT * FROM project_schedules ORDER BY "
            "task_id)),'')");
    }
    // "B>A" reads as B waits for A.
    std::string links() {
        return text(
            "SELECT ifnull((SELECT group_concat(task_id||'>'||predecessor_id,' ') FROM (SELECT * "
            "FROM task_dependencies ORDER BY task_id,predecessor_id)),'')");
    }
    // Schedule rows, links, ranks, versions and plan versions.
    std::string everything() {
        // Joins the state a refused plan could disturb into one string, so a single comparison
        // before and after is enough.
        return rows() + "#" + links() + "#" +
               text(
                   "SELECT group_concat(id||task_rank||version,' ') FROM (SELECT * FROM tasks "
                   "ORDER BY id)") +
               "#" + text("SELECT group_concat(plan_version) FROM projects");
    }
};

// A starts with dates and B with a link to A. The new plan names neither, so both are cleared:
// what a plan leaves out is removed, not kept. Each entry still gets a schedule row, with empty
// dates.
TEST_F(ProjectSchedule, ReplacesTheWholePlanAndRecordsTheCommandAsItsEvent) {
    task_row("A");
    task_row("B");
    sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('$OWNER','A',"
        "'2026-02-01','2026-02-02')");
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','B','A')");
    const auto v = plan_version();
    const std::string head = R"({"operationId":")" + op(1) + R"(","occurredAt":")" + kT0 +
                             R"(","kind":"schedule","projectId":")" + kJ1 +
                             R"(","expectedPlanVersion":)" + std::to_string(v);
    const std::string sent =
        head +
        R"(,"entries":[{"taskId":"A","dependencies":[]},{"taskId":"B","start":null,"end":null,"dependencies":[]}]})";
    EXPECT_EQ(call("project_workspace", R"({"command":)" + sent + "}"), "null");
    EXPECT_EQ(rows(), "A:-:- B:-:-");
    EXPECT_EQ(links(), "");
    EXPECT_EQ(plan_version(), v + 1);
    // The stored command fills in the start and end that A's entry left out as null; otherwise it
    // keeps the key and entry order that was sent.
    const std::string written =
        head +
        R"(,"entries":[{"taskId":"A","start":null,"end":null,"dependencies":[]},{"taskId":"B","start":null,"end":null,"dependencies":[]}]})";
    EXPECT_EQ(text("SELECT kind||'|'||project_id||'|'||occurred_at||'|'||payload FROM "
                   "project_events WHERE id=" +
                   quoted(op(1))),
              "schedule_changed|" + kJ1 + "|" + kT0 + "|" + written);
    EXPECT_EQ(
        text("SELECT kind||'|'||payload FROM sync_outbox WHERE operation_id=" + quoted(op(1))),
        "project_workspace|" + written);

    // The same operation again is a replay, even though the plan version has moved on.
    const auto rows_before = journal_rows();
    EXPECT_EQ(call("project_workspace", R"({"command":)" + sent + "}"), "null");
    EXPECT_EQ(journal_rows(), rows_before);
    EXPECT_EQ(plan_version(), v + 1);

    // Dates and links are written as sent; a task may start the day after its predecessor ends.
    EXPECT_EQ(
        schedule(op(2), v + 1,
                 {{"B", "2026-03-06", "2026-03-07", {"A"}}, {"A", "2026-03-01", "2026-03-05"}}),
        "null");
    EXPECT_EQ(rows(), "A:2026-03-01:2026-03-05 B:2026-03-06:2026-03-07");
    EXPECT_EQ(links(), "B>A");
    EXPECT_EQ(plan_version(), v + 2);
    EXPECT_TRUE(log_lines().empty());
}

// P has a live child and so is a summary task, X belongs to another project: the plan for kJ1 must
// list exactly A, B and P1.
TEST_F(ProjectSchedule, RefusedPlansLeaveEverythingAsItWas) {
    task_row("A");
    task_row("B");
    task_row("P");
    task_row("P1", kJ1, ",parent_task_id", ",'P'");
    project_row("J2");
    task_row("X", "J2");
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','B','A')");
    sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('$OWNER','A',"
        "'2026-02-01','2026-02-02')");
    const auto v = plan_version();
    const Entry b{"B"};
    const Entry p1{"P1"};
    const std::string conflict = kConflict;
    const std::string retry = kRetry;

    // `version` comes before `project` so that a case can give just an offset, as the stale plan
    // does with -1.
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string answer;
        std::int64_t version = 0;  // offset from the current plan version
        std::string project = kJ1;
    };
    // The first six don't fit the project as it stands and answer conflict. Those with their own
    // sentence break a rule about dates or links that the user can correct. The last two carry
    // dates that don't parse and get the retry answer.
    const std::vector<Case> cases = {
        {"a leaf missing", {{"A"}, b}, conflict},
        {"a foreign task", {{"A"}, b, p1, {"X"}}, conflict},
        {"a summary task", {{"A"}, b, p1, {"P"}}, conflict},
        {"a leaf twice", {{"A"}, {"A"}, b, p1}, conflict},
        {"a stale plan version", {{"A"}, b, p1}, conflict, -1},
        {"an unknown project", {}, conflict, 0, "1a000000-0000-4000-8000-0000000000ff"},
        {"start only", {{"A", "2026-03-01"}, b, p1}, "ERR:请同时设置开始和结束日期"},
        {"end only", {{"A", std::nullopt, "2026-03-01"}, b, p1}, "ERR:请同时设置开始和结束日期"},
        {"end before start",
         {{"A", "2026-03-05", "2026-03-01"}, b, p1},
         "ERR:结束日期不能早于开始日期"},
        {"start on the predecessor's end",
         {{"A", "2026-03-01", "2026-03-05"}, {"B", "2026-03-05", "2026-03-06", {"A"}}, p1},
         "ERR:排期早于前置任务完成日期，请重新预览顺延方案"},
        {"start before the predecessor's end, predecessor listed later",
         {{"B", "2026-03-02", "2026-03-06", {"A"}}, {"A", "2026-03-01", "2026-03-05"}, p1},
         "ERR:排期早于前置任务完成日期，请重新预览顺延方案"},
        {"a two-task cycle",
         {{"A", std::nullopt, std::nullopt, {"B"}}, {"B", std::nullopt, std::nullopt, {"A"}}, p1},
         "ERR:前置依赖不能形成循环"},
        {"a self-dependency",
         {{"A", std::nullopt, std::nullopt, {"A"}}, b, p1},
         "ERR:前置依赖不能形成循环"},
        {"a repeated predecessor",
         {{"A", std::nullopt, std::nullopt, {"B", "B"}}, b, p1},
         "ERR:前置依赖不能重复"},
        {"a summary predecessor",
         {{"A", std::nullopt, std::nullopt, {"P"}}, b, p1},
         "ERR:依赖必须是同项目叶子任务"},
        {"a foreign predecessor",
         {{"A", std::nullopt, std::nullopt, {"X"}}, b, p1},
         "ERR:依赖必须是同项目叶子任务"},
        {"no such predecessor",
         {{"A", std::nullopt, std::nullopt, {"nope"}}, b, p1},
         "ERR:依赖必须是同项目叶子任务"},
        // Depth first: A waits for B, B for P1, P1 for A closes the loop before B's repeat.
        {"a cycle before a repeat",
         {{"A", std::nullopt, std::nullopt, {"B"}},
          {"B", std::nullopt, std::nullopt, {"P1", "P1"}},
          {"P1", std::nullopt, std::nullopt, {"A"}}},
         "ERR:前置依赖不能形成循环"},
        {"a date not in canonical form", {{"A", "2026-3-01", "2026-03-05"}, b, p1}, retry},
        {"no such day", {{"A", "2026-02-28", "2026-02-30"}, b, p1}, retry},
    };
    const std::string before = everything();
    const auto journal = journal_rows();
    for (const Case& c : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(schedule(op(3), v + c.version, c.entries, c.project), c.answer) << c.what;
        // Refusals with a sentence for the user are not logged; conflict and retry answers add one
        // line each.
        const bool user = c.answer != conflict && c.answer != retry;
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + (user ? 0 : 1)) << c.what;
        if (!user) {
            EXPECT_EQ(lines.back()["stage"], "project-workspace") << c.what;
            EXPECT_EQ(lines.back()["operationId"], op(3)) << c.what;
        }
        EXPECT_EQ(everything(), before) << c.what;
    }
    EXPECT_EQ(journal_rows(), journal);

    // Accepted: a one-day task, and a dependent task without dates or after the end.
    const std::vector<std::vector<Entry>> accepted = {
        {{"A", "2026-03-05", "2026-03-05"}, b, p1},
        {{"A", "2026-03-01", "2026-03-05"}, {"B", std::nullopt, std::nullopt, {"A"}}, p1},
        {{"A", "2026-03-01", "2026-03-05"}, {"B", "2026-03-06", "2026-03-06", {"A"}}, p1},
    };
    // Begins past op(3), which the refused plans used. Each plan needs its own operation id, or it
    // would be taken for a replay.
    int operation = 4;
    for (const auto& entries : accepted) {
        EXPECT_EQ(schedule(op(operation++), plan_version(), entries), "null");
    }
    // The state of the third plan alone, since each accepted plan replaces the one before.
    EXPECT_EQ(rows(), "A:2026-03-01:2026-03-05 B:2026-03-06:2026-03-06 P1:-:-");
    EXPECT_EQ(links(), "B>A");
}

// Trashed tasks are neither required in a plan nor touched by it, and a trashed child no longer
// makes its parent a summary task.
TEST_F(ProjectSchedule, TasksInTheTrashTakeNoPart) {
    project_row("J2");
    // A is not a task of J2, so naming it is a conflict. The same operation id then succeeds with
    // an empty plan, which shows that a refusal does not use the id up.
    EXPECT_EQ(schedule(op(1), plan_version("J2"), {{"A"}}, "J2"), kConflict);
    EXPECT_EQ(schedule(op(1), plan_version("J2"), {}, "J2"), "null");

    task_row("A");
    task_row("B");
    task_row("C");
    sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('$OWNER','C',"
        "'2026-02-01','2026-02-02')");
    trash("C");
    task_row("Q");
    task_row("Q1", kJ1, ",parent_task_id", ",'Q'");
    trash("Q1");
    EXPECT_EQ(schedule(op(2), plan_version(), {{"A"}, {"B"}, {"Q", "2026-03-01", "2026-03-02"}}),
              "null");
    // C keeps the dates it had before it went to the trash, although the plan replaced the rows of
    // the live tasks.
    EXPECT_EQ(rows(), "A:-:- B:-:- C:2026-02-01:2026-02-02 Q:2026-03-01:2026-03-02");

    // Q's only child is in the trash: Q is a leaf and takes part in links.
    EXPECT_EQ(
        schedule(op(3), plan_version(), {{"A", std::nullopt, std::nullopt, {"Q"}}, {"B"}, {"Q"}}),
        "null");
    EXPECT_EQ(links(), "A>Q");
}

// T0 waits for T1, T1 for T2 and so on up to T299, so the cycle check has to follow 300 tasks in a
// row, each listed before its predecessor.
TEST_F(ProjectSchedule, ALongChainOfLeavesIsWrittenLinkByLink) {
    std::vector<Entry> entries;
    for (int i = 0; i < 300; ++i) {
        const std::string id = "T" + std::to_string(i);
        task_row(id);
        entries.push_back({id});
        // The last task gets no predecessor, which keeps the chain open: 300 tasks, 299 links.
        if (i + 1 < 300) entries.back().dependencies.push_back("T" + std::to_string(i + 1));
    }
    EXPECT_EQ(schedule(op(1), plan_version(), entries), "null");
    EXPECT_EQ(number("SELECT count(*) FROM task_dependencies"), 299);
    EXPECT_EQ(number("SELECT count(*) FROM project_schedules"), 300);
}

}  // namespace
