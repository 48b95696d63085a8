/*
 * Drives the project_workspace command with JSON text and checks its answer, the rows it leaves in
 * the database and the lines it logs. The fixture builds two kinds of command, a status change on
 * one task and a lifecycle change on a project, and both carry an operation id and the version the
 * caller last saw. Tests insert rows with SQL, send commands in order and read state back as one
 * joined string, so a single comparison covers several columns. Accepted commands raise the
 * version, so the numbers passed in later calls depend on the earlier ones succeeding. Refusal
 * tests compare text snapshots and journal counts from before and after.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/workspace_commands_fixture.h"

namespace {

using namespace workspace_test;

// The fixed part leaves room for exactly two digits, so 10 + n must stay between 10 and 99.
// task(1) ends in 11 and task(9) in 19; an n of 90 would give an id one character too long.
std::string task(int n) { return "2b000000-0000-4000-8000-0000000000" + std::to_string(10 + n); }

// Filled by position in the tests, so the field order matters: {op(1), task(1), 0, "waiting"}
// leaves reason, date and zone at their defaults. version is the version the caller expects the
// task to have, not the one it will get.
struct StatusCall {
    std::string operation;
    std::string task_id;
    int version = 0;
    std::string status;
    std::string reason = "";
    std::string date = "2026-01-05";
    std::string zone = "Asia/Shanghai";
};

class ProjectWorkspace : public WorkspaceFixture {
  protected:
    // The values are pasted in without JSON escaping, so a reason holding a quote or backslash
    // would break the text. The key order is also the order in which the first test expects the
    // stored payload.
    static std::string status_text(const StatusCall& c) {
        return R"({"command":{"operationId":")" + c.operation + R"(","occurredAt":")" + kT0 +
               R"(","kind":"status","taskId":")" + c.task_id + R"(","expectedVersion":)" +
               std::to_string(c.version) + R"(,"status":")" + c.status + R"(","reason":")" +
               c.reason + R"(","date":")" + c.date + R"(","timeZone":")" + c.zone + R"("}})";
    }
    std::string status(const StatusCall& c) { return call("project_workspace", status_text(c)); }
    std::string lifecycle(const std::string& operation, int version, const std::string& status,
                          bool focused, const std::string& arrangements,
                          const std::string& date = "2026-01-05",
                          const std::string& project = kJ1) {
        return call("project_workspace",
                    R"({"command":{"operationId":")" + operation + R"(","occurredAt":")" + kT0 +
                        R"(","kind":"lifecycle","projectId":")" + project +
                        R"(","expectedVersion":)" + std::to_string(version) + R"(,"status":")" +
                        status + R"(","focused":)" + (focused ? "true" : "false") +
                        R"(,"arrangements":")" + arrangements + R"(","date":")" + date + R"("}})");
    }

    // Order is status, waiting, version, reason, state before cancelling, reason before
    // cancelling. ifnull is needed because one NULL would turn the whole concatenation into NULL;
    // it also keeps a missing reason distinct from an empty one.
    std::string task_state(const std::string& id) {
        return text(
            "SELECT status||'|'||waiting||'|'||version||'|'||ifnull(status_reason,'NULL')||'|'||"
            "ifnull(cancelled_from,'NULL')||'|'||ifnull(cancelled_reason,'NULL') FROM tasks "
            "WHERE id=" +
            quoted(id));
    }
    // The event row takes the operation id as its own id, which is why the operation is enough to
    // find it.
    std::string event_kind(const std::string& operation) {
        return text("SELECT kind FROM domain_events WHERE id=" + quoted(operation));
    }
    // Snapshot for proving that refusals change nothing. group_concat over no rows gives NULL,
    // hence the outer ifnull around tasks and plan items. The projects part is a scalar subquery
    // and reads one row, so it suits tests with a single project. Event and outbox rows are not in
    // it; journal_rows is compared beside it.
    std::string everything() {
        return text(
            "SELECT ifnull((SELECT group_concat(id||status||waiting||version||"
            "ifnull(status_reason,''),';') FROM tasks),'')||'#'||ifnull((SELECT "
            "group_concat(id||removed||is_summary,';') FROM daily_plan_items),'')||'#'||(SELECT "
            "status||version||plan_version||focused FROM projects)");
    }
};

TEST_F(ProjectWorkspace, WaitingIsRecordedOnceWithTheCommandAsItsTextAndClearedByTodo) {
    task_row(task(1));
    EXPECT_EQ(status({op(1), task(1), 0, "waiting"}), "null");
    EXPECT_EQ(text("SELECT status||'|'||waiting||'|'||version FROM tasks"), "todo|1|1");
    // The stored text is the inner command object without the outer "command" key, with defaulted
    // fields such as the empty reason written out.
    const std::string payload =
        R"({"operationId":")" + op(1) + R"(","occurredAt":")" + kT0 +
        R"(","kind":"status","taskId":")" + task(1) +
        R"(","expectedVersion":0,"status":"waiting","reason":"","date":"2026-01-05","timeZone":"Asia/Shanghai"})";
    EXPECT_EQ(text("SELECT kind||'|'||task_id||'|'||occurred_at||'|'||payload FROM domain_events"),
              "task_status_changed|" + task(1) + "|" + kT0 + "|" + payload);
    EXPECT_EQ(text("SELECT operation_id||'|'||kind||'|'||created_at||'|'||payload FROM "
                   "sync_outbox"),
              op(1) + "|project_workspace|" + kT0 + "|" + payload);

    // The task is at version 1 by now, yet the resend still expects 0 and gets null. A repeated
    // operation must therefore be recognised before the version is compared, and it adds no second
    // event or outbox row.
    EXPECT_EQ(status({op(1), task(1), 0, "waiting"}), "null");
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM domain_events"), 1);

    EXPECT_EQ(status({op(2), task(1), 1, "waiting"}), "ERR:任务已处于该状态");
    EXPECT_TRUE(log_lines().empty());
    // Expecting version 1 works only because the refused op(2) did not raise it.
    EXPECT_EQ(status({op(3), task(1), 1, "todo"}), "null");
    EXPECT_EQ(text("SELECT status||'|'||waiting||'|'||version FROM tasks"), "todo|0|2");
    EXPECT_EQ(event_kind(op(3)), "task_status_changed");
}

TEST_F(ProjectWorkspace, StatusChangesKeepReasonsCancellationMemoryAndCompletionRecords) {
    task_row(task(2));
    ASSERT_EQ(status({op(1), task(2), 0, "blocked", "等材料"}), "null");
    EXPECT_EQ(status({op(2), task(2), 1, "cancelled", "  重复  "}), "null");
    // The last column holds the reason the task had while blocked, not the reason for cancelling.
    // The new reason sits in the fourth column with its outer blanks trimmed.
    EXPECT_EQ(task_state(task(2)), "cancelled|0|2|重复|blocked|等材料");
    EXPECT_EQ(event_kind(op(2)), "task_status_changed");
    // The "x" sent with restore is not kept: the status and reason remembered at cancellation come
    // back, while the version moves on to 3.
    EXPECT_EQ(status({op(3), task(2), 2, "restore", "x"}), "null");
    EXPECT_EQ(text("SELECT status||'|'||waiting||'|'||version||'|'||status_reason FROM tasks "
                   "WHERE id=" +
                   quoted(task(2))),
              "blocked|0|3|等材料");

    // A waiting task cancelled comes back waiting.
    task_row(task(6));
    ASSERT_EQ(status({op(4), task(6), 0, "waiting"}), "null");
    ASSERT_EQ(status({op(5), task(6), 1, "cancelled", "不做了"}), "null");
    EXPECT_EQ(task_state(task(6)), "cancelled|0|2|不做了|waiting|");
    ASSERT_EQ(status({op(6), task(6), 2, "restore"}), "null");
    EXPECT_EQ(text("SELECT status||'|'||waiting||'|'||status_reason FROM tasks WHERE id=" +
                   quoted(task(6))),
              "todo|1|");

    task_row(task(3));
    EXPECT_EQ(status({op(7), task(3), 0, "completed"}), "null");
    EXPECT_EQ(event_kind(op(7)), "task_completed");
    // Completing a task adds an execution record whose id is the operation id and whose day is the
    // date sent in the command.
    EXPECT_EQ(text("SELECT id||'|'||execution_date||'|'||ifnull(revoked_at,'NULL') FROM "
                   "execution_records WHERE task_id=" +
                   quoted(task(3))),
              op(7) + "|2026-01-05|NULL");
    EXPECT_EQ(status({op(8), task(3), 1, "todo"}), "null");
    EXPECT_EQ(event_kind(op(8)), "task_completion_undone");
    // Undoing a completion keeps the record and stamps revoked_at instead of deleting the row.
    EXPECT_EQ(
        text("SELECT ifnull(revoked_at,'NULL') FROM execution_records WHERE id=" + quoted(op(7))),
        kT0);
    EXPECT_EQ(task_state(task(3)).substr(0, 6), "todo|0");

    // A task outside any project takes the same road.
    task_row(task(7), std::nullopt);
    EXPECT_EQ(status({op(9), task(7), 0, "in_progress"}), "null");
    EXPECT_EQ(task_state(task(7)).substr(0, 15), "in_progress|0|1");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(ProjectWorkspace, StatusRefusalsWriteNothingAndLogOnlyTheConflictAndTechnicalTexts) {
    task_row(task(3));
    ASSERT_EQ(status({op(1), task(3), 0, "completed"}), "null");
    // The last two arguments extend the column list and the value list of the insert, so each
    // starts with a comma and they must match in number.
    task_row(task(4), kJ1, ",status,status_reason", ",'cancelled','x'");
    task_row(task(5));
    // The predecessor is cancelled, not completed, which still keeps task(5) from being started.
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER'," +
        quoted(task(5)) + "," + quoted(task(4)) + ")");
    task_row(task(8));
    task_row(task(9), kJ1, ",parent_task_id", "," + quoted(task(8)));
    const std::string unknown = "2b000000-0000-4000-8000-0000000000ff";

    struct Case {
        StatusCall call;
        const char* answer;
        bool logged;
    };
    // op(2) can serve many rows because a refused operation leaves no record of its id. The first
    // two rows show that a missing reason is reported before the completed state is. Messages the
    // user can act on are not logged; kConflict and kRetry are.
    const std::vector<Case> cases = {
        {{op(2), task(3), 1, "cancelled", "x"}, "ERR:请先撤销完成，再取消任务", false},
        {{op(2), task(3), 1, "cancelled", ""}, "ERR:请填写阻塞或取消原因", false},
        {{op(2), task(3), 1, "completed"}, "ERR:任务已处于该状态", false},
        {{op(2), task(5), 0, "blocked", "  "}, "ERR:请填写阻塞或取消原因", false},
        {{op(2), task(5), 0, "archived"}, "ERR:任务状态无效", false},
        {{op(2), task(5), 0, "in_progress"}, "ERR:前置任务尚未完成，请先完成前置任务", false},
        {{op(2), task(8), 0, "completed"}, "ERR:请先明确处理未结束子任务", false},
        {{op(2), task(5), 0, "restore"}, kConflict, true},
        {{op(2), task(5), 3, "todo"}, kConflict, true},
        {{op(2), unknown, 0, "blocked", "x"}, kConflict, true},
        {{op(2), task(5), 0, "waiting", "", "2026-01-06"}, kRetry, true},
        {{op(2), task(5), 0, "waiting", "", "2026-01-05", "asia/shanghai"}, kRetry, true},
        {{op(2), "x", 0, "waiting"}, kRetry, true},
        // The same id with other content.
        {{op(1), task(5), 0, "waiting"}, kRetry, true},
    };
    const std::string before = everything();
    const auto rows = journal_rows();
    for (const Case& c : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(status(c.call), c.answer) << c.call.task_id << " " << c.call.status;
        const auto lines = log_lines();
        // A fatal check, because lines.back() below needs at least one line to exist.
        ASSERT_EQ(lines.size(), logged + (c.logged ? 1 : 0)) << c.call.status;
        if (c.logged) {
            EXPECT_EQ(lines.back()["stage"], "project-workspace");
            EXPECT_EQ(lines.back()["operationId"], c.call.operation);
        }
    }
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(journal_rows(), rows);
}

TEST_F(ProjectWorkspace, RemoveTakesOpenItemsOfUnfinishedLiveTasksOffTheDaysFromTheDate) {
    task_row(task(1));
    // The command is sent with 2026-01-05, so these three days lie before, on and after the
    // boundary.
    for (const char* day : {"2026-01-04", "2026-01-05", "2026-01-06"}) plan_item(task(1), day);
    task_row(task(2));
    plan_item(task(2), "2026-01-06");
    sql("UPDATE tasks SET status='completed' WHERE id=" + quoted(task(2)));
    task_row(task(3));
    plan_item(task(3), "2026-01-06", 1);
    task_row(task(4));
    plan_item(task(4), "2026-01-06");
    sql("UPDATE tasks SET deleted_at=" + quoted(kT0) + " WHERE id=" + quoted(task(4)));
    // The lifecycle call below expects version 0, so the project is put there after the setup rows
    // are in.
    sql("UPDATE projects SET version=0");

    // Joins the tasks other than task(1) with their plan items; run before and after the command
    // to show that completed, deleted and otherwise excluded cases stay as they were.
    const auto others = [&] {
        return text(
            "SELECT group_concat(t.id||t.status||t.version||p.execution_date||p.removed||"
            "p.is_summary,';') FROM tasks t JOIN daily_plan_items p ON p.task_id=t.id "
            "WHERE t.id<>" +
            quoted(task(1)));
    };
    const std::string untouched = others();
    const auto k1_version = number("SELECT version FROM tasks WHERE id=" + quoted(task(1)));
    const auto plan_version = number("SELECT plan_version FROM projects");

    EXPECT_EQ(lifecycle(op(9), 0, "paused", false, "remove"), "null");
    // The start date is inclusive: the 5th and 6th are marked removed, the 4th stays. Rows are
    // flagged and not deleted.
    EXPECT_EQ(text("SELECT group_concat(execution_date||':'||removed,',') FROM (SELECT * FROM "
                   "daily_plan_items WHERE task_id=" +
                   quoted(task(1)) + " ORDER BY execution_date)"),
              "2026-01-04:0,2026-01-05:1,2026-01-06:1");
    // Two items are removed, but the task's version rises by one only.
    EXPECT_EQ(number("SELECT version FROM tasks WHERE id=" + quoted(task(1))), k1_version + 1);
    EXPECT_EQ(others(), untouched);
    EXPECT_EQ(text("SELECT status||'|'||version FROM projects"), "paused|1");
    // A lifecycle change with "keep" raises plan_version by one, as the next test shows; removing
    // arrangements here brings the rise to two.
    EXPECT_EQ(number("SELECT plan_version FROM projects"), plan_version + 2);
    EXPECT_EQ(
        text("SELECT kind||'|'||project_id||'|'||payload FROM project_events WHERE id=" +
             quoted(op(9))),
        "project_lifecycle|" + kJ1 + R"(|{"operationId":")" + op(9) + R"(","occurredAt":")" + kT0 +
            R"(","kind":"lifecycle","projectId":")" + kJ1 +
            R"(","expectedVersion":0,"status":"paused","focused":false,"arrangements":"remove","date":"2026-01-05"})");
    EXPECT_EQ(text("SELECT kind FROM sync_outbox WHERE operation_id=" + quoted(op(9))),
              "project_workspace");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(ProjectWorkspace, LifecycleRaisesBothVersionsAndLeavesRefusalsUnwritten) {
    task_row(task(1));
    sql("UPDATE projects SET version=0");
    const auto plan_version = number("SELECT plan_version FROM projects");
    EXPECT_EQ(lifecycle(op(1), 0, "active", true, "keep"), "null");
    EXPECT_EQ(number("SELECT version FROM projects"), 1);
    EXPECT_EQ(number("SELECT plan_version FROM projects"), plan_version + 1);
    EXPECT_EQ(number("SELECT focused FROM projects"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM project_events WHERE kind='project_lifecycle'"), 1);

    struct Case {
        std::string operation;
        int version;
        std::string status;
        std::string arrangements;
        std::string date;
        std::string project;
        const char* answer;
    };
    const std::string unknown = "1a000000-0000-4000-8000-0000000000ff";
    // The first two rows differ only in version, 1 against 0, and show that a stale version is
    // answered before the rule on removing arrangements. 2026-02-30 has the right shape but is no
    // real day. The last row reuses the id of the accepted op(1) with other content.
    const std::vector<Case> cases = {
        {op(2), 1, "active", "remove", "2026-01-05", kJ1, "ERR:只有暂停或归档时可批量移出安排"},
        {op(2), 0, "active", "remove", "2026-01-05", kJ1, kConflict},
        {op(2), 1, "cancelled", "keep", "2026-01-05", kJ1, "ERR:项目状态或安排选择无效"},
        {op(2), 1, "paused", "drop", "2026-01-05", kJ1, "ERR:项目状态或安排选择无效"},
        {op(2), 1, "paused", "keep", "2026-02-30", kJ1, kRetry},
        {op(2), 1, "archived", "keep", "2026-01-05", kJ1, "ERR:请先完成或取消项目"},
        {op(2), 1, "completed", "keep", "2026-01-05", kJ1, "ERR:请先处理项目未结束任务"},
        {op(2), 0, "paused", "keep", "2026-01-05", unknown, kConflict},
        {op(1), 1, "paused", "keep", "2026-01-05", kJ1, kRetry},
    };
    const std::string before = everything();
    const auto rows = journal_rows();
    for (const Case& c : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(
            lifecycle(c.operation, c.version, c.status, false, c.arrangements, c.date, c.project),
            c.answer)
            << c.status << " " << c.arrangements << " " << c.date;
        // An answer containing neither prefix is a plain message for the user and must add no log
        // line. "ERR:请先完成或取消项目" has neither, so user is true and the log keeps its length.
        const bool user = std::string(c.answer).find("ERR:未能") == std::string::npos &&
                          std::string(c.answer).find("ERR:安排") == std::string::npos;
        ASSERT_EQ(log_lines().size(), logged + (user ? 0 : 1)) << c.status;
        if (!user) {
            EXPECT_EQ(log_lines().back()["stage"], "project-workspace");
        }
    }
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(journal_rows(), rows);

    // Completing the last open task lifts the refusal met in the table. It leaves the project's
    // own version at 1, which the next call relies on.
    ASSERT_EQ(status({op(3), task(1), 0, "completed"}), "null");
    EXPECT_EQ(lifecycle(op(4), 1, "completed", false, "keep"), "null");
    EXPECT_EQ(lifecycle(op(5), 2, "archived", false, "keep"), "null");
    // Archiving sets archived_at and leaves the status at completed. Versions run 1, 2, 3 over the
    // two calls.
    EXPECT_EQ(text("SELECT status||'|'||(archived_at IS NOT NULL)||'|'||version FROM projects"),
              "completed|1|3");
}

// The fields sit under an extra "action" object, so reading the arguments already fails on the
// missing kind and neither a journal row nor a log line appears.
TEST_F(ProjectWorkspace, NestedPayloadsAreAnsweredUnlogged) {
    EXPECT_EQ(
        call(
            "project_workspace",
            R"({"command":{"operationId":")" + op(1) + R"(","occurredAt":")" + kT0 +
                R"(","action":{"kind":"lifecycle","projectId":")" + kJ1 +
                R"(","expectedVersion":0,"status":"paused","focused":false,"arrangements":"keep","date":"2026-01-05"}}})"),
        "ERR:invalid args `command` for command `project_workspace`: missing field `kind`");
    EXPECT_TRUE(log_lines().empty());
    EXPECT_EQ(journal_rows(), 0);
}

}  // namespace
