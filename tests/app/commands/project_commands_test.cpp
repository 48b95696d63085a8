/*
 * Drives the project commands through their JSON entry point and compares the answer string, the
 * SQL rows and the log lines. The save, add and assign helpers wrap their arguments into a
 * command, while project_row and task_row write straight to the tables to set up starting states.
 * A successful write answers null, leaves rows in sync_outbox and in an event table, and has no
 * second effect when sent again under the same operation id. Refused commands are checked for
 * their ERR text, a log line naming the stage, and unchanged tables.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/commands/planning_commands_fixture.h"
#include "store/projects/project_tasks.h"

namespace {

// The helpers send this as occurredAt, and saved projects and added tasks are expected to carry it
// as created_at, so those checks don't depend on the clock.
constexpr const char* kT0 = "2026-01-05T08:00:00.000Z";
// Answer when a command was built on state that no longer holds, such as a wrong expected version
// or a task that already belongs to a project.
constexpr const char* kConflict = "ERR:安排已发生变化，请刷新后重试。";
// Answer for invalid values and for failures without a sentence of their own, such as adding to a
// trashed project or reusing an operation id with different text.
constexpr const char* kRetry = "ERR:未能确认操作结果，请重试；相同操作不会重复保存。";

// Distinct lower-case UUIDs: operations, projects, tasks.
std::string op(int n) { return "0d4c2e4a-5b1f-4c3e-9a1d-0000000001" + std::to_string(10 + n); }
// The project ids differ in their last digit, so they sort as kJ0 < kJ1 < kJ2 < kJ3; the list test
// uses this to tell id order from insertion order.
const std::string kJ0 = "1a000000-0000-4000-8000-000000000000";
const std::string kJ1 = "1a000000-0000-4000-8000-000000000001";
const std::string kJ2 = "1a000000-0000-4000-8000-000000000002";
const std::string kJ3 = "1a000000-0000-4000-8000-000000000003";
// Adding 10 keeps the suffix at two digits, so n must stay within 0 to 89 to give a 36-character
// id: task(1) ends in 11 and task(84) in 94. The ids sort in the order of n.
std::string task(int n) { return "2b000000-0000-4000-8000-0000000000" + std::to_string(10 + n); }

// Adds the quotes without escaping, so the text must hold no apostrophe; the ids, timestamps and
// JSON passed here have none.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Adds row builders and a journal counter to the shared command fixture. Rows built with SQL leave
// the journal tables alone, so journal_rows() moves only when a command writes.
class ProjectCommands : public planning_test::CommandFixture {
  protected:
    // A save_project argument; `fields` is the inner object's text after the two ids.
    std::string save(const std::string& operation, const std::string& fields,
                     const std::string& project = kJ1) {
        // `fields` lands between two commas written here, so it needs at least one member and no
        // comma at either end. It is raw JSON, which lets a test send padded names, bad values or
        // unknown keys as they are.
        return call("save_project", R"({"command":{"operationId":")" + operation +
                                        R"(","projectId":")" + project + R"(",)" + fields +
                                        R"(,"occurredAt":")" + kT0 + R"("}})");
    }
    // The padding makes trimming visible: the projects row must hold the trimmed text and the
    // journals the padded one. The operation id is fixed, so a second call is a replay, not a
    // second project.
    std::string create_j1() {
        return save(op(1), R"("name":"  搬家 ","outcome":" 月底前 ","priority":1)");
    }

    // A project row written with SQL, for the commands that only read or refer to one.
    void project_row(const std::string& id, const std::string& created_at,
                     const std::string& extra_columns = "", const std::string& extra_values = "") {
        // The extra texts are pasted right behind the fixed lists, so both must begin with a comma
        // and name as many values as columns, for example ",status" with ",'completed'".
        sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at" +
            extra_columns + ") VALUES(" + quoted(id) + ",'$OWNER','项目','',0,0," +
            quoted(created_at) + extra_values + ")");
    }
    void task_row(const std::string& id, const std::optional<std::string>& project,
                  const std::string& created_at = kT0, const std::string& extra_columns = "",
                  const std::string& extra_values = "") {
        // Without a project the column becomes SQL NULL, which makes a loose task, the kind
        // assign_project accepts. The comma rule of project_row holds for the extra texts here
        // too.
        sql("INSERT INTO tasks(id,owner_id,title,project_id,source,created_at" + extra_columns +
            ") VALUES(" + quoted(id) + ",'$OWNER','任务'," + (project ? quoted(*project) : "NULL") +
            ",'temporary'," + quoted(created_at) + extra_values + ")");
    }

    // Sums the three journal tables so that one number shows a write to any of them. One
    // save_project counts as 2: its outbox row and its project event.
    std::int64_t journal_rows() {
        return number(
            "SELECT (SELECT count(*) FROM sync_outbox)+(SELECT count(*) FROM "
            "project_events)+(SELECT count(*) FROM domain_events)");
    }
};

// The first call creates the project and the second, identical one must answer null as well while
// each table still holds a single row.
TEST_F(ProjectCommands, SaveCreatesOnceAndRecordsTheTextAsSent) {
    EXPECT_EQ(create_j1(), "null");
    EXPECT_EQ(create_j1(), "null");
    // ifnull matters because joining NULL with || makes the whole SQLite string NULL, and
    // target_date is NULL here.
    EXPECT_EQ(text("SELECT name||'|'||outcome||'|'||ifnull(target_date,'NULL')||'|'||priority||'|'"
                   "||version||'|'||status||'|'||focused||'|'||plan_version||'|'||canceled||'|'||"
                   "created_at FROM projects"),
              std::string("搬家|月底前|NULL|1|0|active|0|0|0|") + kT0);
    EXPECT_EQ(number("SELECT count(*) FROM projects"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM project_events"), 1);
    // The outbox payload keeps the command's own key order and the untrimmed text, and writes the
    // absent expectedVersion and targetDate as null.
    EXPECT_EQ(
        text("SELECT kind||'|'||payload||'|'||created_at FROM sync_outbox"),
        R"(save_project|{"operationId":")" + op(1) + R"(","projectId":")" + kJ1 +
            R"(","expectedVersion":null,"name":"  搬家 ","outcome":" 月底前 ","targetDate":null,"priority":1,"occurredAt":")" +
            kT0 + R"("}|)" + kT0);
    // The event is stored under the operation id. Its payload holds the same command with sorted
    // keys, next to `before`, which is null because no row existed.
    EXPECT_EQ(
        text("SELECT id||'|'||kind||'|'||payload FROM project_events"),
        op(1) +
            R"(|project_saved|{"before":null,"command":{"expectedVersion":null,"name":"  搬家 ","occurredAt":")" +
            kT0 + R"(","operationId":")" + op(1) +
            R"(","outcome":" 月底前 ","priority":1,"projectId":")" + kJ1 +
            R"(","targetDate":null}})");
    EXPECT_TRUE(log_lines().empty());
}

// An update names the version it was based on: 0 becomes 1, then 1 becomes 2. created_at stays
// that of the creation.
TEST_F(ProjectCommands, SaveUpdatesAtTheExpectedVersionAndKeepsTheRowBefore) {
    ASSERT_EQ(create_j1(), "null");
    EXPECT_EQ(
        save(
            op(2),
            R"("expectedVersion":0,"name":"搬家","outcome":"","targetDate":"2026-01-31","priority":2)"),
        "null");
    EXPECT_EQ(text("SELECT version||'|'||target_date||'|'||outcome||'|'||priority||'|'||created_at "
                   "FROM projects"),
              std::string("1|2026-01-31||2|") + kT0);
    // `before` is the row as it stood ahead of this update, so it shows version 0, priority 1 and
    // the trimmed outcome, not the values just sent.
    EXPECT_EQ(
        text("SELECT json_extract(payload,'$.before') FROM project_events WHERE id=" +
             quoted(op(2))),
        R"({"archivedAt":null,"focused":false,"id":")" + kJ1 +
            R"(","name":"搬家","outcome":"月底前","planVersion":0,"priority":1,"status":"active","targetDate":null,"version":0})");
    // The stored payload text itself keeps the keys in byte order at every level.
    EXPECT_EQ(text("SELECT substr(payload,1,23) FROM project_events WHERE id=" + quoted(op(2))),
              R"({"before":{"archivedAt")");

    // Leaving targetDate out clears the stored date: a save replaces the editable fields as a
    // whole and does not merge them.
    EXPECT_EQ(save(op(3), R"("expectedVersion":1,"name":"搬家","outcome":"","priority":2)"),
              "null");
    EXPECT_EQ(text("SELECT version||'|'||ifnull(target_date,'NULL') FROM projects"), "2|NULL");
}

// Each refusal is sent while one saved project at version 0 exists, so a partial write would show
// in its row, in the project count or in the journals.
TEST_F(ProjectCommands, SaveRefusalsWriteNothingAndLogTheStage) {
    ASSERT_EQ(create_j1(), "null");
    const std::string unknown = "1a000000-0000-4000-8000-0000000000ff";
    const std::string good = R"("name":"搬家","outcome":"","priority":1)";
    struct Case {
        std::string operation;
        std::string project;
        std::string fields;
        const char* answer;
    };
    // The first three are conflicts: version 3 against 0, no version for a project that exists,
    // and a version for one that doesn't. Then come invalid values: a name of blanks including the
    // full-width space, priorities on both sides of 0 to 2, a negative version, an unpadded date,
    // a day that doesn't exist and malformed ids. The last reuses op(1) with one more trailing
    // space in the name; it would trim to the same project, yet it is refused, so a replay must
    // match the text as sent.
    const std::vector<Case> cases = {
        {op(4), kJ1, R"("expectedVersion":3,)" + good, kConflict},
        {op(4), kJ1, good, kConflict},
        {op(4), unknown, R"("expectedVersion":0,)" + good, kConflict},
        {op(4), unknown, R"("name":"  　","outcome":"","priority":1)", kRetry},
        {op(4), unknown, R"("name":"a","outcome":"","priority":3)", kRetry},
        {op(4), unknown, R"("name":"a","outcome":"","priority":-1)", kRetry},
        {op(4), kJ1, R"("expectedVersion":-1,)" + good, kRetry},
        {op(4), unknown, good + R"(,"targetDate":"2026-1-31")", kRetry},
        {op(4), unknown, good + R"(,"targetDate":"2026-02-30")", kRetry},
        {op(4), "abc", good, kRetry},
        {"x", unknown, good, kRetry},
        {op(1), kJ1, R"("name":"  搬家  ","outcome":" 月底前 ","priority":1)", kRetry},
    };
    for (const Case& c : cases) {
        // The log grows across the cases, so its length is taken afresh to prove that this call
        // added exactly one line.
        const auto logged = log_lines().size();
        EXPECT_EQ(save(c.operation, c.fields, c.project), c.answer) << c.project << c.fields;
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1) << c.fields;
        EXPECT_EQ(lines.back()["stage"], "save_project");
        // The log writes a valid operation id in its canonical form, any other as null.
        if (c.operation == "x")
            EXPECT_TRUE(lines.back()["operationId"].is_null());
        else
            EXPECT_EQ(lines.back()["operationId"], c.operation);
    }
    EXPECT_EQ(text("SELECT name||'|'||version FROM projects"), "搬家|0");
    EXPECT_EQ(number("SELECT count(*) FROM projects"), 1);
    // The two rows are the outbox entry and the event of create_j1; none of the refusals added to
    // them.
    EXPECT_EQ(journal_rows(), 2);

    // An unknown field is turned down while the arguments are parsed, before the command runs, so
    // the answer names the field and nothing is logged.
    const auto logged = log_lines().size();
    EXPECT_EQ(save(op(4), good + R"(,"color":1)"),
              "ERR:invalid args `command` for command `save_project`: unknown field `color`, "
              "expected one of `operationId`, `projectId`, `expectedVersion`, `name`, "
              "`outcome`, `targetDate`, `priority`, `occurredAt`");
    EXPECT_EQ(log_lines().size(), logged);
}

// kJ0 is inserted after kJ1 with the same created_at and must still come first, which proves the
// tie is broken by id.
TEST_F(ProjectCommands, ListShowsLiveProjectsOldestFirstThenById) {
    EXPECT_EQ(call("list_projects", "{}"), "[]");
    ASSERT_EQ(create_j1(), "null");
    project_row(kJ0, kT0);
    // The canceled flag wins over the status column: this row says 'paused' but is listed as
    // "cancelled".
    project_row(kJ2, "2026-01-06T08:00:00.000Z", ",canceled,status", ",1,'paused'");
    // The oldest row of the four but deleted, so it would stand first if trashed projects were not
    // filtered out.
    project_row(kJ3, "2026-01-04T08:00:00.000Z", ",deleted_at", ",'2026-01-05T09:00:00.000Z'");

    const auto listed = nlohmann::json::parse(call("list_projects", "{}"));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["id"], kJ0);
    EXPECT_EQ(listed[1]["id"], kJ1);
    EXPECT_EQ(listed[2]["id"], kJ2);
    EXPECT_EQ(listed[2]["status"], "cancelled");
    // Both sides pass through nlohmann::json, which sorts object keys, so this compares the
    // members and values alone; the search in the raw answer below covers their order.
    EXPECT_EQ(listed[1].dump(), nlohmann::json::parse(R"({"status":"active","archivedAt":null,
        "focused":false,"planVersion":0,"id":")" + kJ1 +
                                                      R"(","name":"搬家","outcome":"月底前",
        "targetDate":null,"priority":1,"version":0})")
                                    .dump());
    // Keys in the row's own order.
    const std::string answer = call("list_projects", "{}");
    EXPECT_NE(
        answer.find(
            R"({"status":"active","archivedAt":null,"focused":false,"planVersion":0,"id":")" + kJ1 +
            R"(","name":"搬家","outcome":"月底前","targetDate":null,"priority":1,"version":0})"),
        std::string::npos);
}

// Starts each test with project kJ1 saved through the command, so one outbox row and one project
// event exist before the body runs.
class ProjectTaskCommands : public ProjectCommands {
  protected:
    // The base SetUp must come first because create_j1 already needs a working fixture. If the
    // ASSERT fails, GoogleTest skips the test body.
    void SetUp() override {
        ProjectCommands::SetUp();
        ASSERT_EQ(create_j1(), "null");
    }
    std::string add(const std::string& operation, const std::string& project,
                    const std::string& tasks) {
        // `tasks` is the JSON array itself, brackets included, so tests can send an empty list or
        // a malformed entry.
        return call("add_project_tasks", R"({"command":{"operationId":")" + operation +
                                             R"(","projectId":")" + project + R"(","tasks":)" +
                                             tasks + R"(,"occurredAt":")" + kT0 + R"("}})");
    }
    std::string assign(const std::string& operation, const std::string& project,
                       const std::string& task_id, int version) {
        return call("assign_project",
                    R"({"command":{"operationId":")" + operation + R"(","projectId":")" + project +
                        R"(","taskId":")" + task_id + R"(","expectedVersion":)" +
                        std::to_string(version) + R"(,"occurredAt":")" + kT0 + R"("}})");
    }
};

// Ranks 0 to 4 are taken and the task at 4 is in the trash. The new tasks must get 5, 6 and 7;
// skipping the trashed one would start them at 4 and repeat its rank.
TEST_F(ProjectTaskCommands, AddRanksAfterTheLastTopLevelTaskTrashedOnesIncluded) {
    // Starting at task(80) keeps these ids apart from task(1) to task(4), which the commands below
    // create.
    for (int rank = 0; rank < 5; ++rank) {
        task_row(task(80 + rank), kJ1, kT0, ",task_rank", "," + std::to_string(rank));
    }
    sql("UPDATE tasks SET deleted_at='2026-01-05T09:00:00.000Z' WHERE task_rank=4");
    // Read after the rows above are in place, so the later comparison counts only what the command
    // itself adds.
    const std::int64_t plan_version = number("SELECT plan_version FROM projects");
    const std::string tasks = R"([{"taskId":")" + task(1) + R"(","title":" 订车 "},{"taskId":")" +
                              task(2) + R"(","title":"打包"},{"taskId":")" + task(3) +
                              R"(","title":"退租"}])";
    EXPECT_EQ(add(op(5), kJ1, tasks), "null");
    EXPECT_EQ(add(op(5), kJ1, tasks), "null");

    EXPECT_EQ(
        text("SELECT group_concat(task_rank||':'||title||':'||status||':'||source||':'||"
             "created_at, ' ') FROM (SELECT * FROM tasks WHERE id IN (" +
             quoted(task(1)) + "," + quoted(task(2)) + "," + quoted(task(3)) + ") ORDER BY id)"),
        std::string("5:订车:todo:temporary:") + kT0 + " 6:打包:todo:temporary:" + kT0 +
            " 7:退租:todo:temporary:" + kT0);
    // The plan version goes up once per added task, and the replay adds nothing: plus 3, not 1 or
    // 6.
    EXPECT_EQ(number("SELECT plan_version FROM projects"), plan_version + 3);

    const std::string text_sent = R"({"operationId":")" + op(5) + R"(","projectId":")" + kJ1 +
                                  R"(","tasks":)" + tasks + R"(,"occurredAt":")" + kT0 + R"("})";
    EXPECT_EQ(text("SELECT payload FROM sync_outbox WHERE kind='add_project_tasks'"), text_sent);
    EXPECT_EQ(number("SELECT count(*) FROM sync_outbox"), 2);
    // One event per task, each repeating the whole command as sent, with the padded title.
    EXPECT_EQ(number("SELECT count(*) FROM domain_events WHERE kind='project_task_created' AND "
                     "payload=" +
                     quoted(text_sent)),
              3);
    EXPECT_EQ(number("SELECT count(DISTINCT task_id) FROM domain_events"), 3);
    const std::string ids = text("SELECT group_concat(id, ' ') FROM domain_events");
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> distinct;
    // group_concat puts one space between 36-character ids, so the next id starts 37 characters
    // on.
    for (std::size_t at = 0; at < ids.size(); at += 37) {
        const std::string id = ids.substr(at, 36);
        EXPECT_TRUE(std::regex_match(id, v4)) << id;
        // op(5) has the shape of a version 4 UUID itself and would pass the regex, so this check
        // is what proves the event ids are new. Three events could not share the operation id as
        // their key.
        EXPECT_NE(id, op(5));
        distinct.insert(id);
    }
    EXPECT_EQ(distinct.size(), 3u);

    // A project without tasks starts at rank 0.
    project_row(kJ2, kT0);
    EXPECT_EQ(add(op(6), kJ2, R"([{"taskId":")" + task(4) + R"(","title":"a"}])"), "null");
    EXPECT_EQ(number("SELECT task_rank FROM tasks WHERE id=" + quoted(task(4))), 0);
}

// A batch is taken whole or not at all: in the second case the first task is valid, but the blank
// title of the second must keep both out.
TEST_F(ProjectTaskCommands, AddRefusalsCreateNothing) {
    project_row(kJ2, kT0, ",deleted_at", ",'2026-01-05T09:00:00.000Z'");
    project_row(kJ3, kT0, ",status", ",'completed'");
    const std::string one = R"([{"taskId":")" + task(1) + R"(","title":"打包"}])";
    const std::string cases[][3] = {
        {kJ1, "[]", kRetry},
        {kJ1,
         R"([{"taskId":")" + task(1) + R"(","title":"打包"},{"taskId":")" + task(2) +
             R"(","title":"  "}])",
         kRetry},
        {kJ1, R"([{"taskId":"abc","title":"打包"}])", kRetry},
        {kJ2, one, kRetry},
        {"1a000000-0000-4000-8000-0000000000ff", one, kRetry},
        // The schema's sentence for a completed project is a refusal the user can act on.
        {kJ3, one, "ERR:请先重开项目"},
    };
    // The same operation id serves every case because a refused command leaves no record that
    // would turn the next one into a replay.
    for (const auto& [project, tasks, answer] : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(add(op(7), project, tasks), answer) << project << tasks;
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "add_project_tasks");
        EXPECT_EQ(lines.back()["operationId"], op(7));
    }
    // The completed project is refused by the schema, with its own text.
    auto refused = add_project_tasks(
        *db_, AddProjectTasksCommand{op(8), kJ3, {NewProjectTask{task(1), "打包"}}, kT0});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find("请先重开项目"), std::string::npos)
        << refused.error().text();
    EXPECT_EQ(number("SELECT count(*) FROM tasks"), 0);
    // Still the two rows of the save in SetUp, which also shows that project_row writes no journal
    // entries.
    EXPECT_EQ(journal_rows(), 2);
}

// A task can be assigned while it has no project, is not in the trash and stands at the version
// the caller saw.
TEST_F(ProjectTaskCommands, AssignMovesOnlyALooseTaskAtItsVersion) {
    const std::string loose = task(1);
    task_row(loose, std::nullopt);
    const std::int64_t plan_version = number("SELECT plan_version FROM projects");
    EXPECT_EQ(assign(op(6), kJ1, loose, 0), "null");
    // The task is at version 1 by now while the command still says 0, so a replay has to be
    // recognised before the version is compared.
    EXPECT_EQ(assign(op(6), kJ1, loose, 0), "null");
    EXPECT_EQ(text("SELECT project_id||'|'||version FROM tasks WHERE id=" + quoted(loose)),
              kJ1 + "|1");
    EXPECT_EQ(number("SELECT plan_version FROM projects"), plan_version + 1);
    // Keys in sorted order, as the event stores them; the outbox check further down expects the
    // same command in its declared order.
    const std::string command = R"({"expectedVersion":0,"occurredAt":")" + std::string(kT0) +
                                R"(","operationId":")" + op(6) + R"(","projectId":")" + kJ1 +
                                R"(","taskId":")" + loose + R"("})";
    // Unlike the events of added tasks, this one is stored under the operation id, since one
    // assignment makes one event.
    EXPECT_EQ(
        text("SELECT kind||'|'||task_id||'|'||payload FROM domain_events WHERE id=" +
             quoted(op(6))),
        "task_project_changed|" + loose + R"(|{"beforeProjectId":null,"command":)" + command + "}");
    EXPECT_EQ(text("SELECT payload FROM sync_outbox WHERE kind='assign_project'"),
              R"({"operationId":")" + op(6) + R"(","projectId":")" + kJ1 + R"(","taskId":")" +
                  loose + R"(","expectedVersion":0,"occurredAt":")" + kT0 + R"("})");

    project_row(kJ2, kT0);
    task_row(task(2), kJ2);
    task_row(task(3), std::nullopt);
    task_row(task(4), std::nullopt, kT0, ",deleted_at", ",'2026-01-05T09:00:00.000Z'");
    struct Case {
        std::string project;
        std::string task_id;
        int version;
        const char* answer;
    };
    // Conflicts first: the version is right but the task already sits in kJ1, a task of another
    // project, version 1 against 0, and an id without a row. An unknown project and a trashed task
    // get the general retry answer instead.
    const std::vector<Case> cases = {
        {kJ1, loose, 1, kConflict},
        {kJ1, task(2), 0, kConflict},
        {kJ1, task(3), 1, kConflict},
        {kJ1, task(9), 0, kConflict},
        {"1a000000-0000-4000-8000-0000000000ff", task(3), 0, kRetry},
        {kJ1, task(4), 0, kRetry},
    };
    // Taken after the successful assignment, so the comparison covers the refusals alone.
    const auto rows = journal_rows();
    for (const Case& c : cases) {
        const auto logged = log_lines().size();
        EXPECT_EQ(assign(op(7), c.project, c.task_id, c.version), c.answer) << c.task_id;
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_EQ(lines.back()["stage"], "assign_project");
        EXPECT_EQ(lines.back()["operationId"], op(7));
    }
    EXPECT_EQ(journal_rows(), rows);
    // task(3) and the trashed task(4) are the two that must still be loose.
    EXPECT_EQ(number("SELECT count(*) FROM tasks WHERE project_id IS NULL"), 2);
}

// Gives each task a different mix of schedule, links, plan items and completion, then reads them
// back in one answer. Rows come by created_at, and tasks in the trash or outside the project are
// left out.
TEST_F(ProjectTaskCommands, TaskListReadsEachTasksScheduleDependenciesPlanCompletionAndEstimate) {
    // `later` has the larger id but is inserted before `earlier` with the same created_at, so
    // sorting by id would swap the two.
    const std::string k1 = task(1), k2 = task(2), k3 = task(3), parent = task(4), child = task(5);
    const std::string trashed = task(6), later = task(8), earlier = task(7);
    task_row(k1, kJ1, "2026-01-05T08:00:01.000Z");
    task_row(k2, kJ1, "2026-01-05T08:00:02.000Z");
    task_row(k3, kJ1, "2026-01-05T08:00:03.000Z", ",important,status_reason", ",1,'等待'");
    task_row(parent, kJ1, "2026-01-05T08:00:04.000Z");
    task_row(child, kJ1, "2026-01-05T08:00:05.000Z", ",parent_task_id,task_rank",
             "," + quoted(parent) + ",3");
    task_row(trashed, kJ1, "2026-01-05T08:00:06.000Z", ",deleted_at",
             ",'2026-01-05T09:00:00.000Z'");
    // Same time: insertion order, not id order.
    task_row(later, kJ1, "2026-01-05T08:00:07.000Z");
    task_row(earlier, kJ1, "2026-01-05T08:00:07.000Z");
    task_row(task(9), std::nullopt, "2026-01-05T08:00:08.000Z");

    sql("INSERT INTO project_schedules(owner_id,task_id,start_date,end_date) VALUES('$OWNER'," +
        quoted(k1) + ",'2026-01-06','2026-01-08')");
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER'," +
        quoted(k1) + "," + quoted(k2) + ")");
    sql("UPDATE tasks SET waiting=1 WHERE id=" + quoted(k1));
    // Open-ended INSERT text: each use below appends its values, the last two being is_summary and
    // removed.
    const std::string plan =
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
        "time_zone,created_at,is_summary,removed) VALUES(";
    // Three items for k3 separate the possible rules. p3 is the newest but removed, p2 is older
    // than p1, so p1 must supply both execution date and estimate.
    sql(plan + "'p1','$OWNER'," + quoted(k3) + ",'2026-01-07','UTC','2026-01-05T09:00:00Z',0,0)");
    sql(plan + "'p2','$OWNER'," + quoted(k3) + ",'2026-01-04','UTC','2026-01-05T08:30:00Z',0,0)");
    sql(plan + "'p3','$OWNER'," + quoted(k3) + ",'2026-01-09','UTC','2026-01-05T10:00:00Z',0,1)");
    // Both a summary item and a removed one: it still sets hasSummaryPlan, but gives the parent no
    // execution date or estimate.
    sql(plan + "'p4','$OWNER'," + quoted(parent) +
        ",'2026-01-06','UTC','2026-01-05T09:00:00Z',1,1)");
    sql(plan + "'p5','$OWNER'," + quoted(k2) + ",'2026-01-05','UTC','2026-01-05T09:00:00Z',0,0)");
    const std::string record =
        "INSERT INTO execution_records(id,owner_id,task_id,plan_id,"
        "execution_date,time_zone,occurred_at,revoked_at) VALUES(";
    sql(record + "'r1','$OWNER'," + quoted(k2) +
        ",'p5','2026-01-05','UTC','2026-01-05T09:00:00Z','2026-01-05T10:00:00Z')");
    sql(record + "'r2','$OWNER'," + quoted(k3) +
        ",'p1','2026-01-07','UTC','2026-01-05T09:00:00Z',NULL)");
    sql("UPDATE tasks SET active_completion_id='r1' WHERE id=" + quoted(k2));
    sql("UPDATE tasks SET active_completion_id='r2' WHERE id=" + quoted(k3));
    // Estimates: the newest live item's (removed and summary items aside), else the task's
    // default; of two items made at the same time the later inserted is the newer.
    sql("UPDATE daily_plan_items SET estimated_minutes=25 WHERE id='p1'");
    sql("UPDATE daily_plan_items SET estimated_minutes=50 WHERE id='p2'");
    sql("UPDATE daily_plan_items SET estimated_minutes=99 WHERE id IN ('p3','p4')");
    sql("UPDATE tasks SET default_estimated_minutes=40 WHERE id IN (" + quoted(k2) + "," +
        quoted(k3) + "," + quoted(k1) + ")");
    // p7 goes in before p6 with the same created_at. The later inserted p6 must win, giving
    // 2026-01-09 and 20 minutes; choosing by the larger id would give p7.
    sql(plan + "'p7','$OWNER'," + quoted(child) +
        ",'2026-01-08','UTC','2026-01-05T09:00:00Z',0,0)");
    sql(plan + "'p6','$OWNER'," + quoted(child) +
        ",'2026-01-09','UTC','2026-01-05T09:00:00Z',0,0)");
    sql("UPDATE daily_plan_items SET estimated_minutes=10 WHERE id='p7'");
    sql("UPDATE daily_plan_items SET estimated_minutes=20 WHERE id='p6'");

    const std::string answer = call("project_tasks", R"({"projectId":")" + kJ1 + R"("})");
    // ordered_json keeps the members in the order of the answer; plain json would sort them and
    // the key check below could not work.
    const auto rows = nlohmann::ordered_json::parse(answer);
    // Of the nine tasks, the trashed one and the one without a project are missing.
    ASSERT_EQ(rows.size(), 7u) << answer;
    std::vector<std::string> keys;
    for (const auto& item : rows[0].items()) keys.push_back(item.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "statusReason", "plannedStart", "plannedEnd", "dependencies", "parentTaskId",
                  "taskRank", "hasSummaryPlan", "important", "taskId", "title", "version",
                  "createdAt", "status", "executionDate", "completionDate", "estimatedMinutes"}));
    std::vector<std::string> order;
    for (const auto& row : rows) order.push_back(row["taskId"]);
    EXPECT_EQ(order, (std::vector<std::string>{k1, k2, k3, parent, child, later, earlier}));

    // Dumps the value back to JSON text, so a real null and the string "null" stay distinct.
    const auto member = [&](std::size_t row, const char* key) { return rows[row][key].dump(); };
    EXPECT_EQ(member(0, "plannedStart"), R"("2026-01-06")");
    EXPECT_EQ(member(0, "plannedEnd"), R"("2026-01-08")");
    EXPECT_EQ(member(0, "dependencies"), "[\"" + k2 + "\"]");
    EXPECT_EQ(member(0, "status"), R"("waiting")");
    EXPECT_EQ(member(1, "plannedStart"), "null");
    EXPECT_EQ(member(1, "plannedEnd"), "null");
    EXPECT_EQ(member(1, "dependencies"), "[]");
    EXPECT_EQ(member(1, "status"), R"("todo")");
    EXPECT_EQ(member(1, "completionDate"), "null");
    EXPECT_EQ(member(2, "executionDate"), R"("2026-01-07")");
    // Comes from the record's execution date; the record itself occurred on 2026-01-05.
    EXPECT_EQ(member(2, "completionDate"), R"("2026-01-07")");
    EXPECT_EQ(member(2, "important"), "true");
    EXPECT_EQ(member(2, "statusReason"), R"("等待")");
    EXPECT_EQ(member(3, "hasSummaryPlan"), "true");
    EXPECT_EQ(member(3, "executionDate"), "null");
    EXPECT_EQ(member(4, "parentTaskId"), "\"" + parent + "\"");
    EXPECT_EQ(member(4, "taskRank"), "3");
    EXPECT_EQ(member(4, "hasSummaryPlan"), "false");
    EXPECT_EQ(member(4, "executionDate"), R"("2026-01-09")");
    // k1 has no plan item and k2's p5 was given no estimate, so both fall back to the default of
    // 40. k3 has that default too, but p1's 25 goes first.
    EXPECT_EQ(member(0, "estimatedMinutes"), "40");
    EXPECT_EQ(member(1, "estimatedMinutes"), "40");
    EXPECT_EQ(member(2, "estimatedMinutes"), "25");
    EXPECT_EQ(member(3, "estimatedMinutes"), "null");
    EXPECT_EQ(member(4, "estimatedMinutes"), "20");
    // A task with nothing attached shows the value each member takes by default.
    EXPECT_EQ(rows[5].dump(),
              R"({"statusReason":"","plannedStart":null,"plannedEnd":null,)"
              R"("dependencies":[],"parentTaskId":null,"taskRank":0,)"
              R"("hasSummaryPlan":false,"important":false,"taskId":")" +
                  later +
                  R"(","title":"任务","version":0,"createdAt":"2026-01-05T08:00:07.000Z",)"
                  R"("status":"todo","executionDate":null,"completionDate":null,)"
                  R"("estimatedMinutes":null})");
    EXPECT_TRUE(log_lines().empty());
}

// An unknown project gives the same empty list as a project without tasks, not an error. Wrong or
// absent arguments are refused before the query runs and leave no log line.
TEST_F(ProjectTaskCommands, TaskListArgumentsAndUnknownProjects) {
    EXPECT_EQ(call("project_tasks", R"({"projectId":"1a000000-0000-4000-8000-0000000000ff"})"),
              "[]");
    EXPECT_EQ(call("project_tasks", R"({"projectId":")" + kJ1 + R"("})"), "[]");
    EXPECT_EQ(call("project_tasks", R"({"projectId":5})"),
              "ERR:invalid args `projectId` for command `project_tasks`: invalid type: integer "
              "`5`, expected a string");
    EXPECT_EQ(call("project_tasks", "{}"),
              "ERR:invalid args `projectId` for command `project_tasks`: command project_tasks "
              "missing required key projectId");
    EXPECT_TRUE(log_lines().empty());
}

}  // namespace
