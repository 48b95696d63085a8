// The "move" and "reorder" actions of `productivity_command` through the in-process dispatcher,
// against a real workspace file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "store/database_handle.h"
#include "store/open_database.h"

namespace {

using nlohmann::json;

// Compared with the whole error text, here without the ERR: prefix that the string helpers of the
// neighbouring tests put in front.
constexpr const char* kConflict = "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";
// A subquery to be spliced into SQL as it stands. Put in quotes it would become plain text and no
// longer look up the profile's owner.
constexpr const char* kOwner = "(SELECT owner_id FROM local_profile)";
constexpr const char* kAt = "2024-05-01T08:00:00Z";

// Pads the number to twelve digits, so `id_of(11)` ends in 000000000011. The fixed width makes
// text order equal number order, which the expected rows sorted by id depend on. The 36 characters
// and the terminator fit into the buffer.
std::string id_of(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}
const std::string T = id_of(1), T1 = id_of(2), T2 = id_of(3), Q = id_of(4), R = id_of(5);
const std::string P1 = id_of(11), P2 = id_of(12), X = id_of(13), Y = id_of(14), Z = id_of(15);

// Commands go in through the dispatcher, while rows are seeded and inspected by SQL on the same
// open database. The starting tree is one task with two subtasks, and most tests read it back with
// `tree()` and compare it with rows built by `line()`.
class TaskMoveCommands : public AppFixture {
  protected:
    void SetUp() override {
        start();
        // The application has to be started first, since the handle comes from its state.
        auto open = database_handle(state_->database);
        ASSERT_TRUE(open) << open.error().text();
        // Only borrowed: the pool stays with the database handle, so the pointer must not be used
        // after that handle is gone.
        db_ = (*open)->pool.get();
        // T in P1 with subtasks T1 and T2; P2 open with section X, P1 with section Y.
        insert_project(P1);
        insert_project(P2);
        insert_section(X, P2);
        insert_section(Y, P1);
        insert_task(T, "", P1);
        // The ranks run against the id order, T1 with 1 and T2 with 0, so a move that renumbered
        // the subtasks would show up in the results.
        insert_task(T1, T, P1, ",task_rank", ",1");
        insert_task(T2, T, P1, ",task_rank", ",0");
    }

    // Counts up from 9001, far from the ids of the seeded rows, so a call that names no operation
    // is never mistaken for a replay.
    std::string next_operation() { return id_of(9000 + ++calls_); }
    // Pass an operation id only to send the same command again; an empty one is replaced by a
    // fresh one. `occurredAt` is fixed, which keeps a repeated command identical.
    CommandResult send(const json& action, std::string operation = "") {
        if (operation.empty()) operation = next_operation();
        const json command{{"operationId", operation}, {"occurredAt", kAt}, {"action", action}};
        return dispatch_and_wait(*state_, "productivity_command", json{{"command", command}}.dump())
            .result;
    }
    // A write has no result of its own, so success is the JSON text null.
    void ok(const json& action, const std::string& operation = "") {
        auto answer = send(action, operation);
        ASSERT_TRUE(answer) << action.dump() << ": " << answer.error();
        EXPECT_EQ(*answer, "null");
    }
    // The answer is `expected`, nothing in the database changed and one line was logged.
    void refused(const json& action, const std::string& expected) {
        // The snapshot covers tasks, projects, content events and the outbox. A refusal that
        // raised a version or left a journal row behind would therefore be noticed.
        const std::string before = snapshot();
        const auto logged = log_lines().size();
        auto answer = send(action);
        ASSERT_FALSE(answer) << action.dump();
        EXPECT_EQ(answer.error(), expected) << action.dump();
        EXPECT_EQ(snapshot(), before) << action.dump();
        auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "productivity_write");
    }

    // The helper returns the error text, so an empty string means the statement ran.
    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*db_, text), "") << text; }
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_, query);
    }
    std::string one(const std::string& query) { return store_test::first_row_values(*db_, query); }
    std::string snapshot() {
        std::string out;
        for (const char* table : {"tasks", "projects", "content_events", "sync_outbox"}) {
            out += store_test::dump_rows(*db_, std::string("SELECT * FROM ") + table);
        }
        return out;
    }
    std::vector<json> log_lines() {
        std::vector<json> out;
        // The log holds one JSON object per line. A line that is not valid JSON makes `parse`
        // throw and fails the test.
        std::istringstream text(read_file_bytes(home_.path() / "logs/storage-errors.jsonl"));
        std::string line;
        while (std::getline(text, line)) out.push_back(json::parse(line));
        return out;
    }

    // The two extra strings belong together and start with a comma, such as ",task_rank" with
    // ",1". An empty parent or project becomes SQL NULL rather than an empty text.
    void insert_task(const std::string& id, const std::string& parent, const std::string& project,
                     const std::string& extra_columns = "", const std::string& extra_values = "") {
        auto quoted = [](const std::string& v) { return v.empty() ? "NULL" : "'" + v + "'"; };
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at,parent_task_id,project_id" +
            extra_columns + ") VALUES('" + id + "'," + kOwner +
            ",'t','temporary','2024-01-01T00:00:00Z'," + quoted(parent) + "," + quoted(project) +
            extra_values + ")");
    }
    void insert_project(const std::string& id, const std::string& extra_columns = "",
                        const std::string& extra_values = "") {
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at" +
            extra_columns + ") VALUES('" + id + "'," + kOwner +
            ",'p','o',1,0,'2024-01-01T00:00:00Z'" + extra_values + ")");
    }
    void insert_section(const std::string& id, const std::string& project) {
        sql("INSERT INTO sections(id,project_id,name) VALUES('" + id + "','" + project + "','s')");
    }
    // Sets the deletion time only. The task keeps its version, project, parent and section, and
    // the tests on trashed tasks compare against that.
    void trash(const std::string& id) {
        sql("UPDATE tasks SET deleted_at='2024-01-02T00:00:00Z' WHERE id='" + id + "'");
    }
    std::int64_t version(const std::string& id) {
        return std::stoll(one("SELECT version FROM tasks WHERE id='" + id + "'"));
    }
    // Every live task with its current version.
    json all_pairs() {
        // Lists the live tasks of the whole database, not just the moved subtree. Pairs for tasks
        // outside the subtree do no harm: a later move succeeds with them in the list, while
        // `confirmCount` counts the subtree alone.
        json pairs = json::array();
        for (const auto& row :
             rows("SELECT id,version FROM tasks WHERE deleted_at IS NULL ORDER BY id")) {
            const auto bar = row.find('|');
            pairs.push_back(json::array({row.substr(0, bar), std::stoll(row.substr(bar + 1))}));
        }
        return pairs;
    }
    static json optional(const std::string& id) { return id.empty() ? json(nullptr) : json(id); }
    // The versions are read while the action is built, so build it after any SQL or command that
    // changes them. The default count of 3 is the task plus its two live subtasks; with one of
    // them in the trash it has to be 2.
    json move(const std::string& project, const std::string& parent, const std::string& section,
              int count = 3) {
        return json{{"type", "move"},
                    {"id", T},
                    {"expectedVersion", version(T)},
                    {"confirmCount", count},
                    {"expectedTasks", all_pairs()},
                    {"projectId", optional(project)},
                    {"parentId", optional(parent)},
                    {"sectionId", optional(section)}};
    }
    // "id|project|parent|section|rank|version" of T and its subtasks.
    std::vector<std::string> tree() {
        return rows(
            "SELECT id,project_id,parent_task_id,section_id,task_rank,version FROM tasks "
            "WHERE id IN('" +
            T + "','" + T1 + "','" + T2 + "') ORDER BY id");
    }
    // Builds one row in the column order of `tree()`, with an empty id shown as NULL.
    std::string line(const std::string& id, const std::string& project, const std::string& parent,
                     const std::string& section, int rank, std::int64_t version) {
        auto value = [](const std::string& v) { return v.empty() ? std::string("NULL") : v; };
        return id + "|" + value(project) + "|" + value(parent) + "|" + value(section) + "|" +
               std::to_string(rank) + "|" + std::to_string(version);
    }

    Database* db_ = nullptr;
    int calls_ = 0;
};

TEST_F(TaskMoveCommands, MovesATaskWithItsSubtasksIntoAnotherProjectAndSection) {
    // Gives the task another version than its subtasks, so a mix-up between the versions in the
    // pairs would be seen.
    sql("UPDATE tasks SET version=3 WHERE id='" + T + "'");
    refused(move(P2, "", X, 2), "任务数量已改变，请重新预览");

    // Written out with fixed versions because the same action is sent twice and its text is
    // compared literally.
    const json action = {{"type", "move"},
                         {"id", T},
                         {"expectedVersion", 3},
                         {"confirmCount", 3},
                         {"expectedTasks", json::array({json::array({T, 3}), json::array({T1, 0}),
                                                        json::array({T2, 0})})},
                         {"projectId", P2},
                         {"parentId", nullptr},
                         {"sectionId", X}};
    const std::string operation = id_of(7);
    ok(action, operation);
    // The three versions rise by one, from 3 to 4 and from 0 to 1. The subtasks take the new
    // project and section but keep their parent and their ranks.
    EXPECT_EQ(tree(), (std::vector<std::string>{line(T, P2, "", X, 0, 4), line(T1, P2, T, X, 1, 1),
                                                line(T2, P2, T, X, 0, 1)}));
    const std::string text =
        R"({"operationId":")" + operation +
        R"(","occurredAt":"2024-05-01T08:00:00Z","action":{"type":"move","id":")" + T +
        R"(","expectedVersion":3,"projectId":")" + P2 + R"(","parentId":null,"sectionId":")" + X +
        R"(","confirmCount":3,"expectedTasks":[[")" + T + R"(",3],[")" + T1 + R"(",0],[")" + T2 +
        R"(",0]]}})";
    EXPECT_EQ(rows("SELECT kind,payload FROM sync_outbox"),
              std::vector<std::string>{"productivity|" + text});
    // One event is filed under the moved task, none under the subtasks. Its payload is the outbox
    // text parsed and dumped again, which puts the members in alphabetical order.
    EXPECT_EQ(rows("SELECT entity_id,kind,payload FROM content_events"),
              std::vector<std::string>{T + "|productivity|" + json::parse(text).dump()});
    const std::string after = snapshot();
    // The task is at version 4 now and the action still expects 3, so success here means that the
    // recorded operation was recognised before the versions were compared.
    ok(action, operation);
    EXPECT_EQ(snapshot(), after);

    // With neither a project nor a section the subtree leaves both.
    ok(move("", "", ""));
    EXPECT_EQ(tree(),
              (std::vector<std::string>{line(T, "", "", "", 0, 5), line(T1, "", T, "", 1, 2),
                                        line(T2, "", T, "", 0, 2)}));
}

TEST_F(TaskMoveCommands, TrashedSubtasksStayWhereTheyAre) {
    trash(T2);
    ok(move(P1, "", Y, 2));
    // The trashed subtask has no section and version 0 as before, and it is missing from both the
    // count and the pairs.
    EXPECT_EQ(tree(), (std::vector<std::string>{line(T, P1, "", Y, 0, 1), line(T1, P1, T, Y, 1, 1),
                                                line(T2, P1, T, "", 0, 0)}));
    // The live subtree leaves for another project; the trashed child keeps the one it was
    // deleted from.
    ok(move(P2, "", X, 2));
    EXPECT_EQ(tree(), (std::vector<std::string>{line(T, P2, "", X, 0, 2), line(T1, P2, T, X, 1, 2),
                                                line(T2, P1, T, "", 0, 0)}));
}

TEST_F(TaskMoveCommands, ARefusedMoveChangesNothing) {
    insert_task(Q, "", P1, ",status", ",'completed'");
    insert_task(R, "", P2);
    insert_project(id_of(21), ",status", ",'completed'");
    insert_project(id_of(22), ",status,archived_at", ",'completed','2024-01-01T00:00:00Z'");
    insert_project(id_of(23), ",canceled", ",1");
    const std::string unknown = id_of(99);
    struct Case {
        const char* what;
        json action;
        std::string answer;
    };
    json outdated = move(P2, "", X);
    // The pairs are sorted by id, so the first one is the moved task. Its `expectedVersion` stays
    // right, which leaves the pair list as the only cause of the conflict; the stale action below
    // does the reverse.
    outdated["expectedTasks"][0][1] = 7;
    json stale = move(P2, "", X);
    stale["expectedVersion"] = 9;
    // The moves are built up front with the versions of this moment. That works because a refused
    // move raises none of them, so the later cases are not outdated when their turn comes.
    const std::vector<Case> cases = {
        {"an outdated pair", outdated, kConflict},
        {"a stale version", stale, kConflict},
        {"a parent inside the subtree", move(P1, T1, ""), "不能循环引用"},
        {"an unknown parent", move(P1, unknown, ""), "任务不存在"},
        {"a parent of another project", move(P1, R, ""), "父任务须属于相同项目且尚未结束"},
        {"a parent while no project", move("", R, ""), "父任务须属于相同项目且尚未结束"},
        {"a finished parent", move(P1, Q, ""), "父任务须属于相同项目且尚未结束"},
        {"a section of another project", move(P1, "", X), "分区不属于目标项目"},
        {"an unknown section", move(P2, "", unknown), "分区不属于目标项目"},
        {"a section while no project", move("", "", X), "分区不属于目标项目"},
        {"an unknown project", move(unknown, "", ""), "项目不存在"},
        {"a completed project", move(id_of(21), "", ""), "目标项目必须先重开"},
        {"an archived project", move(id_of(22), "", ""), "目标项目必须先重开"},
        {"a cancelled project", move(id_of(23), "", ""), "目标项目必须先重开"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refused(c.action, c.answer);
    }

    // A task in a predecessor link moves within its project, never out of it.
    insert_task(id_of(30), "", P1);
    // The link hangs on a subtask, not on the task being moved, so the check has to look through
    // the whole subtree.
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES(" +
        std::string(kOwner) + ",'" + id_of(30) + "','" + T1 + "')");
    refused(move(P2, "", X), "跨项目移动前请解除甘特依赖");
    ok(move(P1, "", Y));
    EXPECT_EQ(one("SELECT section_id FROM tasks WHERE id='" + T1 + "'"), Y);
}

TEST_F(TaskMoveCommands, TheParentsSectionWinsOverTheNamedOne) {
    insert_section(Z, P2);
    // Both sections belong to the target project, so naming X is a valid request and the result
    // shows purely which of the two takes precedence.
    insert_task(Q, "", P2, ",section_id", ",'" + Z + "'");
    ok(move(P2, Q, X));
    // Read back instead of fixed, so the test does not settle how far the moved task's version
    // rises; for the subtasks it expects exactly one.
    const auto v = version(T);
    EXPECT_EQ(tree(), (std::vector<std::string>{line(T, P2, Q, Z, 0, v), line(T1, P2, T, Z, 1, 1),
                                                line(T2, P2, T, Z, 0, 1)}));
}

TEST_F(TaskMoveCommands, ReorderRanksTheLiveOpenSubtasksInTheGivenOrder) {
    const std::string A = id_of(41), B = id_of(42), C = id_of(43), D = id_of(44), E = id_of(45);
    insert_task(R, "", "");
    insert_task(A, R, "");
    insert_task(B, R, "");
    insert_task(C, R, "");
    insert_task(D, R, "", ",status,task_rank", ",'cancelled',5");
    insert_task(E, R, "");
    trash(E);
    // The action carries neither versions nor a count. The conflicts below come from comparing the
    // given ids with the parent's live open subtasks.
    auto reorder = [&](const std::string& parent, const std::vector<std::string>& ids) {
        return json{{"type", "reorder"}, {"parentId", parent}, {"orderedIds", ids}};
    };
    // None of these ids exist, yet the answer is about the number, so the count is checked before
    // the ids are looked up.
    std::vector<std::string> too_many;
    for (int i = 0; i < 101; ++i) too_many.push_back(id_of(500 + i));
    struct Case {
        const char* what;
        json action;
        std::string answer;
    };
    // The repeat {A, A, B} has as many ids as there are open children, so comparing lengths would
    // not catch it. T1 does exist but is itself a subtask, and is answered like an unknown parent.
    const std::vector<Case> cases = {
        {"a child left out", reorder(R, {C, A}), kConflict},
        {"a cancelled child", reorder(R, {C, A, B, D}), kConflict},
        {"a trashed child", reorder(R, {C, A, B, E}), kConflict},
        {"no ids", reorder(R, {}), "子任务数量无效"},
        {"101 ids", reorder(R, too_many), "子任务数量无效"},
        {"a repeat", reorder(R, {A, A, B}), "子任务顺序重复"},
        {"a subtask as parent", reorder(T1, {A}), "父任务不存在"},
        {"a trashed parent", reorder(E, {A}), "父任务不存在"},
        {"an unknown parent", reorder(id_of(99), {A}), "父任务不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refused(c.action, c.answer);
    }

    ok(reorder(R, {C, A, B}));
    // C, A and B get ranks 0, 1 and 2 and one version step. The trashed E keeps rank 0 and the
    // cancelled D keeps 5, both at version 0, so C and E share a rank and the id decides their
    // order.
    EXPECT_EQ(
        rows("SELECT id,task_rank,version FROM tasks WHERE parent_task_id='" + R +
             "' ORDER BY task_rank,id"),
        (std::vector<std::string>{C + "|0|1", E + "|0|0", A + "|1|1", B + "|2|1", D + "|5|0"}));
    EXPECT_EQ(rows("SELECT entity_id FROM content_events"), std::vector<std::string>{R});
}

}  // namespace
