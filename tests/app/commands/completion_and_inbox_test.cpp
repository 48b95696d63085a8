/*
 * Sends change_completion, capture_inbox and the list commands through call(), compares the answer
 * text, then reads the tables to see what was stored. The completion tests start from task T1,
 * captured in SetUp with plan item P1; a Completion value holds the command's fields, undo_of()
 * derives an undo from it and row() spells out the expected answer. A success answers JSON text, a
 * refusal text starting with ERR:. Operation ids matter throughout: repeating a command under its
 * id gives the same answer without a second write, while reusing the id for different content is
 * refused.
 */
#include <gtest/gtest.h>

#include "app/commands/planning_commands_fixture.h"

namespace {

// kO1 is spent by SetUp on the capture, kO2 completes, kO3 undoes and kO4 captures into the inbox.
// A new test command needs an id of its own unless it means to be a replay.
constexpr const char* kO1 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000001";
constexpr const char* kO2 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000002";
constexpr const char* kO3 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000003";
constexpr const char* kO4 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000004";
constexpr const char* kT1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a1";
constexpr const char* kT4 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a4";
constexpr const char* kP1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b1";
// The conflict text answers a well-formed command that does not fit the stored task, such as
// expected version 1 against a stored 0. The generic text answers values that are not accepted,
// such as version -1, and an operation id already used for something else.
constexpr const char* kConflict = "ERR:任务状态已变化，请重新读取列表后再操作。";
constexpr const char* kGeneric = "ERR:未能确认状态更新，请重试；重复操作不会重复记录。";
constexpr const char* kRetry = "ERR:未能确认操作结果，请重试；相同操作不会重复保存。";

// The defaults form a command that succeeds on T1 right after SetUp, so a test can change one
// field and know that the refusal comes from it.
struct Completion {
    std::string op = kO2;
    std::string task = kT1;
    std::string plan = kP1;
    std::string action = "complete";
    // Placed in the JSON without quotes, so "-1" arrives as the number -1.
    std::string version = "0";
    std::string completion;  // JSON text of `completionId`, or empty to leave it out
    std::string date = "2026-01-05";
    std::string at = "2026-01-05T09:00:00.000Z";

    // Joins the fields without escaping, so the quoted ones must not contain quotes or
    // backslashes; completion brings its own quotes. The parentheses around the conditional are
    // needed because + binds tighter than ?:.
    std::string args() const {
        return R"({"command":{"operationId":")" + op + R"(","taskId":")" + task +
               R"(","planId":")" + plan + R"(","action":")" + action + R"(","expectedVersion":)" +
               version + (completion.empty() ? "" : R"(,"completionId":)" + completion) +
               R"(,"executionDate":")" + date + R"(","timeZone":"Asia/Shanghai","occurredAt":")" +
               at + R"("}})";
    }
};

// The execution record takes the id of the operation that completed the task, so completion_id is
// that operation id. Completing raised the version from 0 to 1, which is why the undo expects 1.
Completion undo_of(const std::string& completion_id, std::string op = kO3) {
    Completion undo;
    undo.op = std::move(op);
    undo.action = "undo";
    undo.version = "1";
    undo.completion = "\"" + completion_id + "\"";
    undo.at = "2026-01-05T10:00:00.000Z";
    return undo;
}

// The day row of T1 with the completion fields given.
std::string row(const std::string& status, int version, const std::string& completion_id,
                const std::string& completion_date) {
    // Key order counts, because the answer is compared as text. The two completion values go in as
    // raw JSON: null for an open task, otherwise a string with its quotes. The std::string wrapper
    // is needed since two character pointers cannot be added.
    return std::string(
               R"({"statusReason":"","projectStatus":null,"important":false,"deadline":null,"taskId":")") +
           kT1 + R"(","planId":")" + kP1 +
           R"(","title":"买菜","executionDate":"2026-01-05","createdAt":"2026-01-05T08:00:00.000Z","projectId":null,"status":")" +
           status + R"(","version":)" + std::to_string(version) + R"(,"activeCompletionId":)" +
           completion_id + R"(,"completionDate":)" + completion_date +
           R"(,"source":"temporary","isFocus":false,"focusRank":0,"dayPeriod":"morning","dayRank":0,"estimatedMinutes":null})";
}

class CompletionCommands : public planning_test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // A fatal failure here keeps the test body from running, so no test goes on without T1.
        // The capture itself leaves one outbox row, which the expected outbox counts include.
        ASSERT_TRUE(
            call(
                "capture_task",
                std::string(R"({"command":{"operationId":")") + kO1 + R"(","taskId":")" + kT1 +
                    R"(","planId":")" + kP1 +
                    R"(","title":"买菜","executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"}})")
                .starts_with("{"));
    }
    std::string state() {
        return text(
            "SELECT status||'|'||version||'|'||(SELECT count(*) FROM execution_records)||"
            "'|'||(SELECT count(*) FROM sync_outbox) FROM tasks WHERE id='" +
            std::string(kT1) + "'");
    }
};

TEST_F(CompletionCommands, CompleteAndUndo) {
    const std::string completed =
        row("completed", 1, std::string("\"") + kO2 + "\"", "\"2026-01-05\"");
    EXPECT_EQ(call("change_completion", Completion{}.args()), completed);
    // A replay under the same operation id gets the same answer; the counts of 1 below show that
    // it stored nothing more.
    EXPECT_EQ(call("change_completion", Completion{}.args()), completed);
    // group_concat would list a second record after a comma, so this equality also proves there is
    // exactly one.
    EXPECT_EQ(text("SELECT group_concat(id||'|'||plan_id) FROM execution_records"),
              std::string(kO2) + "|" + kP1);
    EXPECT_EQ(number("SELECT count(*) FROM domain_events WHERE kind='task_completed'"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox WHERE kind='complete_task'"), 1);
    EXPECT_EQ(text("SELECT completed_at||'|'||plan_value FROM tasks"),
              R"(2026-01-05T09:00:00.000Z|{"kind":"date","date":"2026-01-05"})");

    // The version goes on to 2 instead of returning to 0, so a command still holding version 0
    // stays stale after the undo.
    EXPECT_EQ(call("change_completion", undo_of(kO2).args()), row("todo", 2, "null", "null"));
    // The record is kept and stamped with the undo's time, not deleted.
    EXPECT_EQ(text("SELECT revoked_at FROM execution_records"), "2026-01-05T10:00:00.000Z");
    EXPECT_EQ(text("SELECT ifnull(completed_at,'NULL') FROM tasks"), "NULL");
    EXPECT_EQ(number("SELECT count(*) FROM domain_events WHERE kind='task_completion_undone'"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox WHERE kind='undo_completion'"), 1);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(CompletionCommands, RefusalsAreLoggedAndChangeNothing) {
    // Each command differs from a valid one in a single field. An action must match in case, and a
    // completionId sent with "complete" is a conflict even though the version fits. For tomorrow,
    // occurredAt is 17:00 on the 5th in Shanghai, so the 6th is not the local day of the event.
    Completion stale;
    stale.version = "1";
    Completion with_id;
    with_id.completion = std::string("\"") + kO1 + "\"";
    Completion capital;
    capital.action = "Complete";
    Completion done_word;
    done_word.action = "done";
    Completion negative;
    negative.version = "-1";
    Completion tomorrow;
    tomorrow.date = "2026-01-06";
    const std::pair<Completion, const char*> cases[] = {
        {stale, kConflict},        {with_id, kConflict}, {capital, kGeneric},
        {done_word, kGeneric},     {negative, kGeneric}, {tomorrow, kGeneric},
        {undo_of(kO1), kConflict},
    };
    for (const auto& [command, answer] : cases) {
        const auto before = log_lines().size();
        EXPECT_EQ(call("change_completion", command.args()), answer) << command.args();
        const auto lines = log_lines();
        // Fatal, because back() on an empty list would be undefined.
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back()["stage"], "completion");
        EXPECT_EQ(lines.back()["operationId"], command.op);
    }
    EXPECT_EQ(state(), "todo|0|0|1");

    // Set directly in the table, so the version stays 0 and the conflict comes from the waiting
    // flag alone. It is cleared again so that the completion below can succeed.
    sql(std::string("UPDATE tasks SET waiting=1 WHERE id='") + kT1 + "'");
    EXPECT_EQ(call("change_completion", Completion{}.args()), kConflict);
    sql(std::string("UPDATE tasks SET waiting=0 WHERE id='") + kT1 + "'");

    ASSERT_TRUE(call("change_completion", Completion{}.args()).starts_with("{"));
    // The version fits, but kO1 is the capture's operation and not the completion now active on
    // the task.
    EXPECT_EQ(
        call("change_completion", undo_of(kO1, "0d4c2e4a-5b1f-4c3e-9a1d-000000000009").args()),
        kConflict);
    // Here the completionId is right, but the undo runs under kO2, the id the completion already
    // used. Different content under a used id is no replay.
    EXPECT_EQ(call("change_completion", undo_of(kO2, kO2).args()), kGeneric);
    EXPECT_EQ(state(), "completed|1|1|2");
}

TEST_F(CompletionCommands, PredecessorChildAndParentRefusals) {
    sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
        "VALUES('J','$OWNER','p','',1,0,'2026-01-01T00:00:00Z')");
    sql(std::string("UPDATE tasks SET project_id='J' WHERE id='") + kT1 + "'");
    // A cancelled predecessor blocks the completion just as an open one does.
    for (const char* status : {"todo", "cancelled"}) {
        // The dependency row names task A, so it goes before A. In the first round both deletes
        // match nothing.
        sql("DELETE FROM task_dependencies");
        sql("DELETE FROM tasks WHERE id='A'");
        sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,project_id) "
                        "VALUES('A','$OWNER','a','") +
            status + "','temporary','2026-01-01T00:00:00Z','J')");
        sql(std::string("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) "
                        "VALUES('$OWNER','") +
            kT1 + "','A')");
        EXPECT_EQ(call("change_completion", Completion{}.args()),
                  "ERR:前置任务尚未完成，请先完成前置任务")
            << status;
    }
    sql("DELETE FROM task_dependencies");

    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,project_id,"
                    "parent_task_id) VALUES('C','$OWNER','c','todo','temporary',"
                    "'2026-01-01T00:00:00Z','J','") +
        kT1 + "')");
    sql("UPDATE tasks SET deleted_at='2026-01-02T00:00:00Z' WHERE id='C'");
    // A subtask in the trash leaves its parent a plain task.
    EXPECT_TRUE(call("change_completion", Completion{}.args()).starts_with("{"));
    // The refused attempts used the same operation id as the one that succeeded, so a refusal does
    // not use up its id.
    EXPECT_EQ(number("SELECT count(*) FROM execution_records"), 1);
}

TEST_F(CompletionCommands, UndoOfASubtaskUnderACompletedParentIsRefusedWithTheSentence) {
    const std::string parent = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a7";
    sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at) VALUES('" + parent +
        "','$OWNER','parent','todo','temporary','2026-01-01T00:00:00Z')");
    sql("UPDATE tasks SET parent_task_id='" + parent + "' WHERE id='" + kT1 + "'");
    ASSERT_TRUE(call("change_completion", Completion{}.args()).starts_with("{"));
    // Done after the subtask's completion and straight in the table, so T1 keeps version 1 and the
    // undo below fits in every respect except its parent's status.
    sql("UPDATE tasks SET status='completed' WHERE id='" + parent + "'");
    EXPECT_EQ(call("change_completion", undo_of(kO2).args()), "ERR:请先重开父任务");
    EXPECT_EQ(state(), "completed|1|1|2");
}

TEST_F(CompletionCommands, CompletedThroughYesterdaysItemIsListedToday) {
    const std::string task = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a8";
    const std::string item = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b8";
    sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at) VALUES('" + task +
        "','$OWNER','old','todo','temporary','2026-01-01T00:00:00Z')");
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "VALUES('" +
        item + "','$OWNER','" + task + "','2026-01-04','UTC','2026-01-01T00:00:00Z')");
    // The date stays the 5th while the plan item lies on the 4th. The command is accepted, and the
    // finished task is then listed under the day it was completed, not the day it was planned for.
    Completion command;
    command.task = task;
    command.plan = item;
    ASSERT_TRUE(call("change_completion", command.args()).starts_with("{"));
    EXPECT_NE(call("list_day", R"({"date":"2026-01-05"})").find(task), std::string::npos);
    EXPECT_EQ(call("list_day", R"({"date":"2026-01-04"})").find(task), std::string::npos);
}

class InboxCommands : public planning_test::CommandFixture {
  protected:
    // title_json is raw JSON with its quotes. extra is inserted after the title and must start
    // with a comma, as in ,"planId":"p". With the default ids a second call is a replay if the
    // title is the same and a refusal if it differs.
    std::string capture(const std::string& title_json, const std::string& op = kO4,
                        const std::string& task = kT4, const std::string& extra = "") {
        return call("capture_inbox", R"({"command":{"operationId":")" + op + R"(","taskId":")" +
                                         task + R"(","title":)" + title_json + extra +
                                         R"(,"occurredAt":"2026-01-05T08:00:00.000Z"}})");
    }
};

TEST_F(InboxCommands, CaptureAndList) {
    EXPECT_EQ(call("list_inbox", "{}"), "[]");
    EXPECT_EQ(capture("\"  读书 \""), "null");
    EXPECT_EQ(capture("\"  读书 \""), "null");
    // The list shows the title trimmed, while the outbox payload checked below keeps the spaces as
    // sent.
    EXPECT_EQ(call("list_inbox", "{}"),
              std::string(R"([{"important":false,"taskId":")") + kT4 +
                  R"(","title":"读书","version":0,"createdAt":"2026-01-05T08:00:00.000Z"}])");
    EXPECT_EQ(number("SELECT count(*) FROM tasks"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM domain_events WHERE kind='inbox_captured'"), 1);
    EXPECT_NE(text("SELECT payload FROM sync_outbox WHERE kind='capture_inbox'")
                  .find(R"("title":"  读书 ")"),
              std::string::npos);
}

TEST_F(InboxCommands, Refusals) {
    ASSERT_EQ(capture("\"读书\""), "null");
    const std::string other = "0d4c2e4a-5b1f-4c3e-9a1d-000000000005";
    // The captures run while this array is being filled, from top to bottom, so the log lines
    // later match the cases by index. The second value is the operation id expected in the log.
    // The refusals are a title of blanks, where the ideographic space U+3000 counts as blank, a
    // malformed task id, and kO4 reused with another title.
    const std::pair<std::string, std::string> cases[] = {
        {capture("\"  \u3000\"", other, "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a5"), other},
        {capture("\"x\"", other, "abc"), other},
        {capture("\"读书2\""), kO4},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].first, kRetry) << i;
    }
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["stage"], "inbox");
        EXPECT_EQ(lines[i]["operationId"], cases[i].second);
    }
    // An unknown field is turned down with its own message and, unlike the refusals above, adds no
    // log line: the count stays at 3.
    EXPECT_EQ(capture("\"x\"", other, kT4, R"(,"planId":"p")"),
              "ERR:invalid args `command` for command `capture_inbox`: unknown field `planId`, "
              "expected one of `operationId`, `taskId`, `title`, `occurredAt`");
    EXPECT_EQ(log_lines().size(), 3u);
    EXPECT_EQ(number("SELECT count(*) FROM tasks"), 1);
}

}  // namespace
