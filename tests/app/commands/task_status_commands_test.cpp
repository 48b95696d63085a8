// The "status", "undoStatus" and "project" actions of `productivity_command` through the
// in-process dispatcher, against a real workspace file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "payload/payload.h"
#include "store/database_handle.h"
#include "store/open_database.h"
#include "store/productivity/productivity_command.h"

namespace {

using nlohmann::json;

// The text expected when the store's error has no user wording of its own; UndoRefusals reaches it
// through the store text "Invalid undo state".
constexpr const char* kGeneric = "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";
// Stands for store texts that begin with STATE_CONFLICT, with or without a detail after the colon,
// so a test that must know which check refused also compares store_text().
constexpr const char* kConflict = "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";
// A scalar subquery that is spliced into the SQL without quotes; inside quotes it would be stored
// as plain text instead of giving the owner's id.
constexpr const char* kOwner = "(SELECT owner_id FROM local_profile)";
// Goes into every envelope as occurredAt. The tests expect this exact value in completed_at,
// revoked_at and archived_at, so those columns follow the envelope and not the clock.
constexpr const char* kAt = "2024-05-01T09:00:00Z";

// Padding to twelve digits makes text order equal number order, which the tests need when they
// read rows ORDER BY id: id_of(2) ends in 000000000002 and sorts before id_of(101).
std::string id_of(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}
// The numbers keep the groups apart: tasks from 101, the project at 401, operations named by a
// test at 1 to 7, and automatic operations from 9001. An id shared between two operations would
// turn the second into a replay or a clash.
const std::string T = id_of(101), P = id_of(102), S1 = id_of(103), S2 = id_of(104);
const std::string G = id_of(105), A = id_of(111), A1 = id_of(112), B = id_of(113);
const std::string X = id_of(114);
const std::string J = id_of(401);

class TaskStatusCommands : public AppFixture {
  protected:
    // Completing a task is refused while the workspace has no time zone, so the settings row is
    // part of the common setup; StatusRefusals deletes it to reach that refusal.
    void SetUp() override {
        start();
        auto open = database_handle(state_->database);
        ASSERT_TRUE(open) << open.error().text();
        open_ = *open;
        db_ = open_->pool.get();
        sql(std::string("INSERT INTO workspace_settings(owner_id,time_zone) VALUES(") + kOwner +
            ",'Asia/Shanghai')");
    }

    json command(const json& action, const std::string& operation) {
        return json{{"operationId", operation}, {"occurredAt", kAt}, {"action", action}};
    }
    // Hands out a fresh id per call, starting at 9001, because a repeated operation id is answered
    // as a replay and would not test the action at all. The counter restarts with each test, since
    // gtest builds a new fixture object.
    std::string next_operation() { return id_of(9000 + ++calls_); }
    // An empty operation means "pick a fresh id"; pass one when the test later looks up the
    // journal row or sends the same command again.
    CommandResult send(const json& action, std::string operation = "") {
        if (operation.empty()) operation = next_operation();
        return dispatch_and_wait(*state_, "productivity_command",
                                 json{{"command", command(action, operation)}}.dump())
            .result;
    }
    // The store's own text for a refused action (the command shows only its mapping).
    std::string store_text(const json& action) {
        // Decodes the same envelope but runs it on the store directly, without the dispatcher. An
        // action that the store accepts is really carried out, so call this with actions that are
        // expected to fail.
        auto decoded =
            payload::decode_text<ProductivityCommand>(command(action, next_operation()).dump());
        EXPECT_TRUE(decoded) << decoded.error();
        auto done = run_productivity_command(*open_, *decoded);
        return done ? "<success>" : done.error().text();
    }
    // The ASSERT leaves only this helper when it fails, so the calling test goes on and may report
    // follow-up failures. "null" is the JSON answer of a successful write.
    void ok(const json& action, const std::string& operation = "") {
        auto answer = send(action, operation);
        ASSERT_TRUE(answer) << action.dump() << ": " << answer.error();
        EXPECT_EQ(*answer, "null");
    }
    // The answer is `expected`, nothing in the database changed and one line was logged.
    void refused(const json& action, const std::string& expected) {
        // Both the rows and the log length are taken before sending, as the comparison below is
        // against this starting state. The action itself was built by the caller, so its versions
        // date from before this point.
        const std::string before = snapshot();
        const auto logged = log_lines().size();
        auto answer = send(action);
        ASSERT_FALSE(answer) << action.dump();
        EXPECT_EQ(answer.error(), expected) << action.dump();
        EXPECT_EQ(snapshot(), before) << action.dump();
        auto lines = log_lines();
        // Must be an ASSERT: with no line logged, back() below would be called on an empty vector.
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "productivity_write");
    }

    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*db_, text), "") << text; }
    // Every row as "a|b|c", NULL written as "NULL".
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_, query);
    }
    std::string one(const std::string& query) { return store_test::first_row_values(*db_, query); }
    // Joins the full contents of the listed tables into one text, so any changed column shows up
    // as a difference. Tables outside the list, such as task_dependencies, are not compared.
    std::string snapshot() {
        std::string out;
        for (const char* table : {"tasks", "projects", "execution_records", "daily_plan_items",
                                  "content_events", "sync_outbox", "workspace_settings"}) {
            out += store_test::dump_rows(*db_, std::string("SELECT * FROM ") + table);
        }
        return out;
    }
    std::vector<json> log_lines() {
        std::vector<json> out;
        std::istringstream text(read_file_bytes(home_.path() / "logs/storage-errors.jsonl"));
        std::string line;
        while (std::getline(text, line)) out.push_back(json::parse(line));
        return out;
    }

    void insert_task(const std::string& id, const std::string& parent = "",
                     const std::string& project = "") {
        // An empty argument has to become the bare word NULL; an empty quoted string would be a
        // parent or project id that matches no row.
        auto quoted = [](const std::string& v) { return v.empty() ? "NULL" : "'" + v + "'"; };
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at,parent_task_id,project_id) "
            "VALUES('" +
            id + "'," + kOwner + ",'t','temporary','2024-01-01T00:00:00Z'," + quoted(parent) + "," +
            quoted(project) + ")");
    }
    void insert_project(const std::string& id) {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status) "
            "VALUES('" +
            id + "'," + kOwner + ",'p','o',1,0,'2024-01-01T00:00:00Z','active')");
    }
    // Reads the stored version at the moment of the call, so actions built with it are current
    // until the next write to that row.
    std::int64_t version(const std::string& id, const char* table = "tasks") {
        return std::stoll(
            one(std::string("SELECT version FROM ") + table + " WHERE id='" + id + "'"));
    }
    // Every live task with its current version.
    json all_pairs() {
        json pairs = json::array();
        for (const auto& row :
             rows("SELECT id,version FROM tasks WHERE deleted_at IS NULL ORDER BY id")) {
            // Splits a row such as "<id>|3" at the first bar into ["<id>", 3]. The ids contain no
            // bar, and the version has to be a JSON number, not text.
            const auto bar = row.find('|');
            pairs.push_back(json::array({row.substr(0, bar), std::stoll(row.substr(bar + 1))}));
        }
        return pairs;
    }
    // Reads the live list and the task's version while building, so build the action after the
    // last change to the data. An action kept across a write becomes stale, which several tests do
    // on purpose.
    json status(const std::string& id, const std::string& value, bool confirm = false) {
        return json{{"type", "status"},
                    {"id", id},
                    {"status", value},
                    {"confirmRelated", confirm},
                    {"expectedTasks", all_pairs()},
                    {"expectedVersion", version(id)}};
    }
    // The original id names the status operation whose journal row holds the personalUndo record;
    // the versions sent are the current ones, not those from the time of that operation.
    json undo(const std::string& id, const std::string& original) {
        return json{{"type", "undoStatus"},
                    {"id", id},
                    {"expectedVersion", version(id)},
                    {"originalOperationId", original},
                    {"expectedTasks", all_pairs()}};
    }
    // The target is J in every case. A project is guarded by two numbers, version and
    // plan_version, and each is read fresh so that a test can spoil one of them alone.
    json project(const std::string& value, bool archive = false, bool cancel = false) {
        return json{{"type", "project"},
                    {"id", J},
                    {"expectedVersion", version(J, "projects")},
                    {"status", value},
                    {"archive", archive},
                    {"focused", false},
                    {"cancelRemaining", cancel},
                    {"expectedPlanVersion",
                     std::stoll(one("SELECT plan_version FROM projects WHERE id='" + J + "'"))}};
    }
    // Gives "status|waiting|completed_at|linked", where the last part is 1 when the task points to
    // a completion record, for example "completed|0|2024-05-01T09:00:00Z|1".
    std::string task_state(const std::string& id) {
        return one(
            "SELECT status,waiting,completed_at,active_completion_id IS NOT NULL FROM "
            "tasks WHERE id='" +
            id + "'");
    }

    // Plain pointers that own nothing; db_ points into the pool held by open_, so it is valid no
    // longer than that.
    OpenDatabase* open_ = nullptr;
    Database* db_ = nullptr;
    int calls_ = 0;
};

TEST_F(TaskStatusCommands, FinishingAParentFinishesItsOpenSubtasksOnceConfirmed) {
    insert_task(P);
    insert_task(S1, P);
    insert_task(S2, P);
    // P has two open children and the action does not confirm them, so the whole action is refused
    // and P stays open too.
    refused(status(P, "completed"), "请预览并确认处理未结束子任务");

    const std::string O = id_of(1);
    ok(status(P, "completed", true), O);
    for (const auto& child : {S1, S2}) {
        EXPECT_EQ(task_state(child), std::string("completed|0|") + kAt + "|1");
        // Each child needs its own completion record that is linked from the task and not revoked;
        // the join finds exactly one per child.
        EXPECT_EQ(one("SELECT COUNT(*) FROM execution_records e JOIN tasks t ON "
                      "t.active_completion_id=e.id WHERE t.id='" +
                      child + "' AND e.revoked_at IS NULL"),
                  "1");
    }
    EXPECT_EQ(one("SELECT status,completed_at FROM tasks WHERE id='" + P + "'"),
              std::string("completed|") + kAt);

    // One journal row and one outbox row, however many tasks changed.
    EXPECT_EQ(one("SELECT COUNT(*) FROM content_events"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM sync_outbox"), "1");
    // The single journal row is filed under the parent, the task the user acted on, although S1
    // and S2 changed with it.
    EXPECT_EQ(one("SELECT entity_id FROM content_events"), P);
    const json journal =
        json::parse(one("SELECT payload FROM content_events WHERE id='" + O + "'"));
    const json outbox = json::parse(one("SELECT payload FROM sync_outbox"));
    json expected = outbox;
    // The journal payload is the outbox payload plus personalUndo. The undo record describes P
    // alone: its version after the action and its fields before it. The children's former state is
    // not in it.
    expected["personalUndo"] = {{"afterVersion", version(P)},
                                {"before",
                                 {{"completedAt", nullptr},
                                  {"completionId", nullptr},
                                  {"status", "todo"},
                                  {"statusReason", ""},
                                  {"waiting", 0}}}};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(outbox.contains("personalUndo"), false);
    // Written with its keys in byte order, the undo record among them.
    EXPECT_EQ(one("SELECT payload FROM content_events"), expected.dump());

    // A child that is already cancelled needs no confirmation.
    insert_task(X);
    insert_task(id_of(120), X);
    sql("UPDATE tasks SET status='cancelled' WHERE id='" + id_of(120) + "'");
    // Sent with confirmRelated false: the one child is cancelled, so nothing is left open under X
    // and the completion passes.
    ok(status(X, "completed"));
    EXPECT_EQ(one("SELECT status FROM tasks WHERE id='" + X + "'"), "completed");
}

TEST_F(TaskStatusCommands, StatusValuesOnALeaf) {
    insert_task(T);
    const auto v = version(T);
    ok(status(T, "waiting"));
    EXPECT_EQ(one("SELECT status,waiting,version FROM tasks WHERE id='" + T + "'"),
              "todo|1|" + std::to_string(v + 1));
    ok(status(T, "in_progress"));
    EXPECT_EQ(one("SELECT status,waiting FROM tasks WHERE id='" + T + "'"), "in_progress|0");

    ok(status(T, "completed"));
    const auto completed = version(T);
    const std::string O = id_of(2);
    // Completing a completed task leaves its version alone but still writes a journal row and an
    // outbox row. Its afterVersion is therefore the unchanged version.
    ok(status(T, "completed"), O);
    EXPECT_EQ(version(T), completed);
    EXPECT_EQ(json::parse(one("SELECT payload FROM content_events WHERE id='" + O +
                              "'"))["personalUndo"]["afterVersion"],
              completed);
    EXPECT_EQ(one("SELECT COUNT(*) FROM sync_outbox WHERE operation_id='" + O + "'"), "1");

    // The same operation sent again is a replay: it answers null and writes nothing.
    const std::string O7 = id_of(7);
    // Kept in a variable because the replay must carry the same content. A second call to status()
    // would read newer versions and build a different command.
    const json reopen = status(T, "todo");
    ok(reopen, O7);
    const std::string after = snapshot();
    ok(reopen, O7);
    EXPECT_EQ(snapshot(), after);

    // Pairs in any order pass.
    insert_task(X);
    json reversed = status(X, "blocked");
    // T and X are both live, so the list has two pairs and reversing it really changes the order.
    std::reverse(reversed["expectedTasks"].begin(), reversed["expectedTasks"].end());
    ok(reversed);
    EXPECT_EQ(one("SELECT status FROM tasks WHERE id='" + X + "'"), "blocked");
}

TEST_F(TaskStatusCommands, StatusRefusals) {
    insert_task(T);
    insert_task(X);
    refused(status(T, "Done"), "无效状态");

    const std::string changed = "STATE_CONFLICT:任务已改变，请重新预览";
    struct ListCase {
        const char* name;
        std::function<void(json&)> edit;
    };
    // The live tasks are T and X in id order, so index 0 is T's pair and index 1 is X's. The
    // "outdated" case spoils X, which the action does not touch, and shows that a change to an
    // unrelated task also stops the write.
    const std::vector<ListCase> lists = {
        {"missing", [](json& p) { p.erase(p.begin()); }},
        {"extra",
         [](json& p) {
             p.push_back(json::array({id_of(777), 0}));
         }},
        {"outdated", [](json& p) { p[1][1] = p[1][1].get<int>() + 1; }},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.name);
        // Built anew in each round, so that one case's edit does not carry over into the next.
        json action = status(T, "completed");
        c.edit(action["expectedTasks"]);
        refused(action, kConflict);
        // The same action can be run a second time because refused() has just shown that nothing
        // was written.
        EXPECT_EQ(store_text(action), changed);
    }
    {
        SCOPED_TRACE("a trashed task's pair");
        insert_task(G);
        // Built while G is live and sent after G is trashed, so the list holds one pair too many.
        // Swapping these two steps would give a correct list and no refusal.
        json action = status(T, "completed");
        sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + G + "'");
        refused(action, kConflict);
        EXPECT_EQ(store_text(action), changed);
    }
    json stale = status(T, "completed");
    // The task list is correct here and only the target's own version is off by one. The store
    // then answers the bare code, without the detail it adds for a list mismatch.
    stale["expectedVersion"] = stale["expectedVersion"].get<int>() + 1;
    refused(stale, kConflict);
    EXPECT_EQ(store_text(stale), "STATE_CONFLICT");

    json trashed = status(X, "completed");
    sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + X + "'");
    // Refreshing the list after the deletion removes the list mismatch, so the refusal comes from
    // the target itself being in the trash.
    trashed["expectedTasks"] = all_pairs();
    refused(trashed, kConflict);

    // A predecessor that is still open stops the completion.
    insert_project(J);
    insert_task(A, "", J);
    insert_task(B, "", J);
    sql(std::string("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES(") +
        kOwner + ",'" + A + "','" + B + "')");
    refused(status(A, "completed"), "前置任务尚未完成，请先完成前置任务");

    // Comes last because it would stop any later completion. T is a leaf without predecessors, so
    // the missing time zone is the one obstacle left.
    sql("DELETE FROM workspace_settings");
    refused(status(T, "completed"), "请先确认工作空间时区");
}

TEST_F(TaskStatusCommands, ReopeningReopensFinishedAncestorsAndTheClosedProject) {
    insert_task(G);
    insert_task(P, G);
    insert_task(T, P);
    // One confirmed completion reaches the whole chain G, P, T, including the grandchild.
    ok(status(G, "completed", true));
    ASSERT_EQ(rows("SELECT status FROM tasks ORDER BY id"),
              (std::vector<std::string>{"completed", "completed", "completed"}));
    // Both P and G are finished, and an open task may not stay below a finished one; without
    // confirmation T is not reopened either.
    refused(status(T, "todo"), "请确认一并重开父任务");
    ok(status(T, "todo", true));
    EXPECT_EQ(rows("SELECT status FROM tasks ORDER BY id"),
              (std::vector<std::string>{"todo", "todo", "todo"}));

    insert_project(J);
    insert_task(A, "", J);
    ok(status(A, "completed"));
    // Sets all three closing marks by SQL so that the reopening has each of them to clear. A has
    // no parent, so the refusal below is about the project.
    sql("UPDATE projects SET status='completed',canceled=1,archived_at='2024-04-02T00:00:00Z' "
        "WHERE id='" +
        J + "'");
    const auto pv = version(J, "projects");
    refused(status(A, "todo"), "请确认重开项目并取消归档");
    ok(status(A, "todo", true));
    EXPECT_EQ(one("SELECT status,canceled,archived_at,version FROM projects WHERE id='" + J + "'"),
              "active|0|NULL|" + std::to_string(pv + 1));
    EXPECT_EQ(one("SELECT status FROM tasks WHERE id='" + A + "'"), "todo");
}

TEST_F(TaskStatusCommands, UndoPutsTheTaskBackAsItsStatusActionFoundIt) {
    insert_task(T);
    // A non-empty reason makes the comparison meaningful: with the default value, an undo that
    // forgot this column would go unnoticed.
    sql("UPDATE tasks SET status_reason='原因' WHERE id='" + T + "'");
    const std::string before = one(
        "SELECT status,waiting,status_reason,completed_at,active_completion_id FROM tasks WHERE "
        "id='" +
        T + "'");
    const std::string O2 = id_of(2);
    ok(status(T, "completed"), O2);
    // Read before the undo, because the undo clears the link from the task and the record could
    // not be found through it afterwards.
    const std::string C = one("SELECT active_completion_id FROM tasks WHERE id='" + T + "'");
    const json first_undo = undo(T, O2);
    const std::string U = id_of(3);
    ok(first_undo, U);
    EXPECT_EQ(one("SELECT status,waiting,status_reason,completed_at,active_completion_id FROM "
                  "tasks WHERE id='" +
                  T + "'"),
              before);
    // The completion record stays in the table and is marked as revoked with the envelope's time;
    // it is not deleted.
    EXPECT_EQ(one("SELECT revoked_at FROM execution_records WHERE id='" + C + "'"), kAt);
    EXPECT_FALSE(json::parse(one("SELECT payload FROM content_events WHERE id='" + U + "'"))
                     .contains("personalUndo"));
    // Sent again under a new id: the version has moved on.
    refused(first_undo, kConflict);

    // Undoing a reopening brings the earlier completion back.
    insert_task(X);
    const std::string O4 = id_of(4), O5 = id_of(5);
    ok(status(X, "completed"), O4);
    // Holds "completed_at|completion id", so putting "completed|" in front of it gives the row
    // expected after the undo.
    const std::string completed =
        one("SELECT completed_at,active_completion_id FROM tasks WHERE id='" + X + "'");
    const std::string CX = one("SELECT active_completion_id FROM tasks WHERE id='" + X + "'");
    ok(status(X, "todo"), O5);
    ok(undo(X, O5));
    EXPECT_EQ(
        one("SELECT status,completed_at,active_completion_id FROM tasks WHERE id='" + X + "'"),
        "completed|" + completed);
    // The undo takes the same completion record into use again: its revoked_at goes back to NULL
    // and no new record takes its place.
    EXPECT_EQ(one("SELECT revoked_at FROM execution_records WHERE id='" + CX + "'"), "NULL");
}

TEST_F(TaskStatusCommands, UndoRefusals) {
    insert_task(T);
    const std::string O2 = id_of(2), O3 = id_of(3), O6 = id_of(6);
    ok(status(T, "completed"), O2);
    const std::string later = "STATE_CONFLICT:任务已有后续编辑，不能撤销";

    // A title edit since the status action.
    sql("UPDATE tasks SET title='新',version=version+1 WHERE id='" + T + "'");
    refused(undo(T, O2), kConflict);
    EXPECT_EQ(store_text(undo(T, O2)), later);

    // The record of a task action.
    ok(json{{"type", "task"},
            {"id", T},
            {"expectedVersion", version(T)},
            {"title", "任务"},
            {"notes", ""},
            {"projectId", nullptr},
            {"plan", nullptr},
            {"deadline", nullptr},
            {"followUp", nullptr},
            {"priority", 4},
            {"waitingFor", ""},
            {"waitingNote", ""},
            {"labels", json::array()}},
       O3);
    // O3 does have a journal row, but it was written by an edit and not by a status action, so
    // there is no state in it to put back. An unknown id gets its own message below.
    EXPECT_EQ(store_text(undo(T, O3)), later);
    refused(undo(T, id_of(999)), "撤销凭据不存在，请使用任务状态操作");

    // A record whose earlier completion no longer exists, and one without a status.
    ok(status(T, "todo"), O6);
    // Edits the stored record and not the task, so the versions still match and the check of the
    // completion id is reached. No execution record has id 888.
    sql("UPDATE content_events SET payload=json_set(payload,'$.personalUndo.before.completionId',"
        "'" +
        id_of(888) + "') WHERE id='" + O6 + "'");
    refused(undo(T, O6), kConflict);
    EXPECT_EQ(store_text(undo(T, O6)), "STATE_CONFLICT:原完成记录已变化");
    // Clearing completionId first gets past the previous refusal; the number 5 where a status text
    // belongs is then what fails. Such a record maps to the generic text and not to a conflict.
    sql("UPDATE content_events SET payload=json_set(payload,'$.personalUndo.before.completionId',"
        "NULL,'$.personalUndo.before.status',5) WHERE id='" +
        O6 + "'");
    refused(undo(T, O6), kGeneric);
    EXPECT_EQ(store_text(undo(T, O6)), "Invalid undo state");
}

TEST_F(TaskStatusCommands, ProjectLifecycle) {
    insert_project(J);
    insert_task(A, "", J);
    insert_task(A1, A, J);
    insert_task(B, "", J);
    // A, A1 and B are open. Closing the project needs cancelRemaining, and without it no task is
    // touched.
    refused(project("completed"), "请先移动剩余任务或明确确认批量取消");
    const auto v = version(J, "projects");
    const auto a1 = version(A1), a = version(A);
    ok(project("completed", false, true));
    EXPECT_EQ(rows("SELECT status FROM tasks ORDER BY id"),
              (std::vector<std::string>{"cancelled", "cancelled", "cancelled"}));
    // Checks only that the versions rise, not by how much, so the number of writes per task row is
    // left open.
    EXPECT_GT(version(A1), a1);
    EXPECT_GT(version(A), a);
    // canceled stays 0: cancelling the remaining tasks does not make the project itself a
    // cancelled one.
    EXPECT_EQ(one("SELECT status,canceled,version FROM projects WHERE id='" + J + "'"),
              "completed|0|" + std::to_string(v + 1));
    EXPECT_EQ(one("SELECT COUNT(*) FROM content_events WHERE entity_id='" + J + "'"), "1");

    // Archiving twice keeps the first time; resuming clears it.
    ok(project("cancelled", true));
    // A cancelled project is stored as status "completed" with canceled = 1; there is no separate
    // status for it in the row.
    EXPECT_EQ(one("SELECT status,canceled,archived_at FROM projects WHERE id='" + J + "'"),
              std::string("completed|1|") + kAt);
    // Puts in a time that differs from kAt. Otherwise a second archiving that overwrote the value
    // with the same envelope time would look as if it had kept it.
    sql("UPDATE projects SET archived_at='2024-04-02T00:00:00Z' WHERE id='" + J + "'");
    ok(project("completed", true));
    EXPECT_EQ(one("SELECT archived_at FROM projects WHERE id='" + J + "'"), "2024-04-02T00:00:00Z");
    ok(project("active"));
    EXPECT_EQ(one("SELECT status,canceled,archived_at FROM projects WHERE id='" + J + "'"),
              "active|0|NULL");

    // The project is active again here, and "paused" does not end it, so the archive flag is
    // refused.
    refused(project("paused", true), "仅结束项目可归档");
    refused(project("draft"), "无效项目状态");
    json stale = project("paused");
    // The project's version is right and only the plan version is off by one, which is enough for
    // a conflict.
    stale["expectedPlanVersion"] = stale["expectedPlanVersion"].get<int>() + 1;
    refused(stale, kConflict);
    json unknown = project("paused");
    // The other fields still come from J, but an id without a row is reported as missing and not
    // as a conflict.
    unknown["id"] = id_of(999);
    refused(unknown, "项目不存在");
}

}  // namespace
