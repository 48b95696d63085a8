/*
 * Exercises the move command of `project_workspace`, which puts a task under another parent or at
 * another place among its siblings. A move names the plan version it was prepared against, and the
 * tests then check ranks, task versions, sections, plan items and journal rows. Stale or misplaced
 * moves get the general conflict answer and a log line, while an unsuitable parent gets a message
 * of its own and no log line. Rows are seeded by SQL, so the tests read the versions they compare
 * with only after seeding.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/workspace_commands_fixture.h"

namespace {

using namespace workspace_test;

// No parent means the top level of the project, and no `before` means the last place in the group.
// So {"A"} alone moves A to the end of the top level.
struct Move {
    std::string task_id;
    std::optional<std::string> parent = std::nullopt;
    std::optional<std::string> before = std::nullopt;
    bool confirm = false;
};

class TaskMove : public WorkspaceFixture {
  protected:
    // Takes the plan version from the caller, for replays and for stale commands. Missing options
    // are sent as explicit nulls.
    std::string move(const std::string& operation, std::int64_t version, const Move& m,
                     const std::string& project = kJ1) {
        const auto optional = [](const std::optional<std::string>& value) {
            return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        };
        const nlohmann::json command = {{"operationId", operation},
                                        {"occurredAt", kT0},
                                        {"kind", "move"},
                                        {"projectId", project},
                                        {"expectedPlanVersion", version},
                                        {"taskId", m.task_id},
                                        {"parentTaskId", optional(m.parent)},
                                        {"beforeTaskId", optional(m.before)},
                                        {"confirmSummaryPlan", m.confirm}};
        return call("project_workspace", nlohmann::json{{"command", command}}.dump());
    }
    // Reads the plan version at the moment of the call, so the command is never stale. A replay
    // needs the other overload with the version of the first send.
    std::string move(const std::string& operation, const Move& m) {
        return move(operation, plan_version(), m);
    }
    void ranked(const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            sql("UPDATE tasks SET task_rank=" + std::to_string(i) + " WHERE id=" + quoted(ids[i]));
        }
    }
    std::int64_t version(const std::string& id) {
        return number("SELECT version FROM tasks WHERE id=" + quoted(id));
    }
    // The live tasks under a parent (the top level for none) in rank order, "id:rank".
    std::string group(const std::optional<std::string>& parent = std::nullopt) {
        // `IS` is needed because a comparison with `=` matches no row when the parent is NULL. An
        // empty group gives an empty string; three tasks read as C:0 A:1 B:2.
        return text(
            "SELECT ifnull(group_concat(id||':'||task_rank,' '),'') FROM (SELECT * FROM "
            "tasks WHERE project_id=" +
            quoted(kJ1) + " AND deleted_at IS NULL AND parent_task_id IS " +
            (parent ? quoted(*parent) : "NULL") + " ORDER BY task_rank,id)");
    }
    // Parents, ranks, versions, sections, plan items, schedule rows and plan versions.
    std::string everything() {
        // Taken before and after a refusal and compared as one string. Plan items and schedules
        // may have no rows, and `group_concat` then yields NULL, which would blank the whole text
        // without the `ifnull`.
        return text(
            "SELECT (SELECT group_concat(id||ifnull(parent_task_id,'-')||task_rank||version||"
            "ifnull(section_id,'-'),' ') FROM (SELECT * FROM tasks ORDER BY id))||'#'||"
            "ifnull((SELECT group_concat(id||is_summary,' ') FROM daily_plan_items),'')||'#'||"
            "ifnull((SELECT group_concat(task_id,' ') FROM project_schedules),'')||'#'||"
            "(SELECT group_concat(plan_version) FROM projects)");
    }
};

TEST_F(TaskMove, ReordersTheTopLevelAndRecordsTheCommandAsItsEvent) {
    for (const char* id : {"A", "B", "C"}) task_row(id);
    ranked({"A", "B", "C"});
    const auto v = plan_version();
    const auto a = version("A"), b = version("B"), c = version("C");
    EXPECT_EQ(move(op(5), v, {"C", std::nullopt, "A"}), "null");
    EXPECT_EQ(group(), "C:0 A:1 B:2");
    EXPECT_EQ(version("A"), a + 1);
    EXPECT_EQ(version("B"), b + 1);
    // The moved task rises by two versions, while the siblings that were only renumbered rise by
    // one. The second move below shows the same pattern.
    EXPECT_EQ(version("C"), c + 2);
    const std::string written =
        R"({"operationId":")" + op(5) + R"(","occurredAt":")" + kT0 +
        R"(","kind":"move","projectId":")" + kJ1 + R"(","expectedPlanVersion":)" +
        std::to_string(v) +
        R"(,"taskId":"C","parentTaskId":null,"beforeTaskId":"A","confirmSummaryPlan":false})";
    EXPECT_EQ(text("SELECT kind||'|'||project_id||'|'||occurred_at||'|'||payload FROM "
                   "project_events WHERE id=" +
                   quoted(op(5))),
              "task_moved|" + kJ1 + "|" + kT0 + "|" + written);
    EXPECT_EQ(text("SELECT kind||'|'||payload FROM sync_outbox"), "project_workspace|" + written);
    const auto rows = journal_rows();
    // Sent with the saved plan version so that the command equals the recorded one. The replay
    // adds no journal row and does not raise the task again.
    EXPECT_EQ(move(op(5), v, {"C", std::nullopt, "A"}), "null");
    EXPECT_EQ(journal_rows(), rows);
    EXPECT_EQ(version("C"), c + 2);

    // Without a sibling to stand before, the task goes last.
    ranked({"A", "B", "C"});
    const auto a2 = version("A"), b2 = version("B"), c2 = version("C");
    EXPECT_EQ(move(op(6), {"A"}), "null");
    EXPECT_EQ(group(), "B:0 C:1 A:2");
    EXPECT_EQ(version("A"), a2 + 2);
    EXPECT_EQ(version("B"), b2 + 1);
    EXPECT_EQ(version("C"), c2 + 1);

    // Refusals change nothing and are logged as conflicts.
    task_row("P");
    task_row("P1", kJ1, ",parent_task_id", ",'P'");
    project_row("J2");
    task_row("X", "J2");
    struct Case {
        const char* what;
        Move move;
        // How far the sent plan version lies behind the current one; 0 sends the current one.
        std::int64_t stale = 0;
    };
    // Apart from the stale one, these commands carry the right plan version, so the conflict comes
    // from the chosen place or task itself. P1 is a live task of the same project, but it is not a
    // sibling at the top level.
    const std::vector<Case> cases = {
        {"before itself", {"A", std::nullopt, "A"}},
        {"before a task under another parent", {"A", std::nullopt, "P1"}},
        {"a stale plan version", {"A", std::nullopt, "B"}, 1},
        {"a task of another project", {"X", std::nullopt, "A"}},
    };
    const std::string before = everything();
    const auto journal = journal_rows();
    for (const Case& k : cases) {
        const auto logged = log_lines().size();
        // The same operation id serves all the cases, which works because a refused move does not
        // record it.
        EXPECT_EQ(move(op(7), plan_version() - k.stale, k.move), kConflict) << k.what;
        ASSERT_EQ(log_lines().size(), logged + 1) << k.what;
        EXPECT_EQ(log_lines().back()["stage"], "project-workspace");
    }
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(journal_rows(), journal);
}

TEST_F(TaskMove, AParentThatGetsItsFirstChildBecomesASummaryTask) {
    sql("INSERT INTO sections(id,project_id,name) VALUES('S'," + quoted(kJ1) + ",'分区')");
    // Only the parent has a section. When the moved task ends up in S, it can only have got it
    // from there.
    task_row("P", kJ1, ",section_id", ",'S'");
    plan_item("P", "2026-01-05");
    plan_item("P", "2026-01-04");
    // One of the two plan items is marked as removed, to show that the conversion reaches such
    // items as well.
    sql("UPDATE daily_plan_items SET removed=1 WHERE execution_date='2026-01-04'");
    sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('$OWNER','P',"
        "'2026-03-01','2026-03-02')");
    task_row("A");
    const std::string before = everything();
    // The parent has plan items and a schedule of its own, so the move waits for an explicit
    // confirmation. This answer is a question to the user, and it is not logged as a failure.
    EXPECT_EQ(move(op(1), {"A", "P"}), "ERR:请确认将目标父任务的已有安排转换为汇总记录");
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(log_lines().empty());

    const auto p = version("P");
    // Uses the operation id of the refused attempt again, now with the confirmation set. That is
    // no replay, since the refusal left nothing recorded.
    EXPECT_EQ(move(op(1), {"A", "P", std::nullopt, true}), "null");
    EXPECT_EQ(text("SELECT group_concat(is_summary) FROM daily_plan_items"), "1,1");
    // The schedule row of the new summary task is deleted, whereas its plan items stay and are
    // only marked.
    EXPECT_EQ(number("SELECT count(*) FROM project_schedules"), 0);
    EXPECT_EQ(version("P"), p + 1);
    EXPECT_EQ(group("P"), "A:0");
    EXPECT_EQ(text("SELECT section_id FROM tasks WHERE id='A'"), "S");

    // Leaving P childless keeps its summary items. P rises twice: renumbered as a member of A's
    // new group, and raised as A's former parent.
    const auto p2 = version("P");
    EXPECT_EQ(move(op(2), {"A"}), "null");
    EXPECT_EQ(version("P"), p2 + 2);
    EXPECT_EQ(text("SELECT group_concat(is_summary) FROM daily_plan_items"), "1,1");
    EXPECT_EQ(group(), "P:0 A:1");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(TaskMove, RefusesParentsThatCannotTakeTheTask) {
    task_row("A");
    task_row("A1", kJ1, ",parent_task_id", ",'A'");
    task_row("A2", kJ1, ",parent_task_id", ",'A1'");
    task_row("DONE", kJ1, ",status", ",'completed'");
    task_row("GONE", kJ1, ",status,status_reason", ",'cancelled','x'");
    project_row("J2");
    task_row("X", "J2");
    task_row("L1");
    task_row("L2");
    // L2 follows L1, which gives one task for either side of a dependency. Both are refused as
    // parents below.
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','L2',"
        "'L1')");
    struct Case {
        Move move;
        const char* answer;
    };
    // A2 lies two levels below A, so the search for a loop has to follow the chain beyond direct
    // children. DONE under itself is answered as a finished parent, so that check comes before the
    // one for loops.
    const std::vector<Case> cases = {
        {{"A1", "A1"}, "ERR:不能移入自己或自己的子任务"},
        {{"A", "A2"}, "ERR:不能移入自己或自己的子任务"},
        {{"DONE", "DONE"}, "ERR:请选择同项目中未完成的父任务"},
        {{"A", "DONE"}, "ERR:请选择同项目中未完成的父任务"},
        {{"A", "GONE"}, "ERR:请选择同项目中未完成的父任务"},
        {{"A", "X"}, "ERR:请选择同项目中未完成的父任务"},
        {{"A", "nope"}, "ERR:请选择同项目中未完成的父任务"},
        {{"A", "L1"}, "ERR:目标父任务存在依赖，请先在甘特图移除其依赖关系"},
        {{"A", "L2"}, "ERR:目标父任务存在依赖，请先在甘特图移除其依赖关系"},
    };
    const std::string before = everything();
    for (const Case& c : cases) {
        EXPECT_EQ(move(op(1), c.move), c.answer) << c.move.task_id << " under " << *c.move.parent;
    }
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(journal_rows(), 0);
    EXPECT_TRUE(log_lines().empty());

    // A waiting parent is open.
    sql("UPDATE tasks SET waiting=1 WHERE id='L1'");
    sql("DELETE FROM task_dependencies");
    EXPECT_EQ(move(op(2), {"A", "L1"}), "null");
    EXPECT_EQ(group("L1"), "A:0");
}

TEST_F(TaskMove, TasksInTheTrashKeepTheirPlace) {
    // A trashed sibling keeps its rank and version.
    task_row("P");
    task_row("P1", kJ1, ",parent_task_id,task_rank", ",'P',0");
    task_row("P2", kJ1, ",parent_task_id,task_rank", ",'P',1");
    trash("P1");
    task_row("A");
    const auto p1 = version("P1");
    EXPECT_EQ(move(op(1), {"A", "P", "P2"}), "null");
    // Only live siblings are numbered. A takes rank 0 although the trashed P1 still holds 0, so
    // ranks are unique among the live tasks of a group, not among all its rows.
    EXPECT_EQ(group("P"), "A:0 P2:1");
    EXPECT_EQ(text("SELECT task_rank||'|'||version FROM tasks WHERE id='P1'"),
              "0|" + std::to_string(p1));

    // A subtree holding a trashed task moves; its live tasks take the new parent's section.
    sql("INSERT INTO sections(id,project_id,name) VALUES('S'," + quoted(kJ1) + ",'分区')");
    task_row("Q", kJ1, ",section_id", ",'S'");
    task_row("B");
    task_row("B1", kJ1, ",parent_task_id", ",'B'");
    task_row("B2", kJ1, ",parent_task_id", ",'B'");
    task_row("B11", kJ1, ",parent_task_id", ",'B1'");
    trash("B2");
    EXPECT_EQ(move(op(2), {"B", "Q"}), "null");
    // The section reaches B11 two levels down, while the trashed B2 is left without one.
    EXPECT_EQ(text("SELECT group_concat(id||':'||ifnull(section_id,'-'),' ') FROM (SELECT * FROM "
                   "tasks WHERE id LIKE 'B%' ORDER BY id)"),
              "B:S B1:S B11:S B2:-");
    EXPECT_TRUE(log_lines().empty());
}

}  // namespace
