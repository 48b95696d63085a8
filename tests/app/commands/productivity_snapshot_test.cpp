// `productivity_snapshot` through the in-process dispatcher: the nine members of a fresh and of
// a filled workspace, written with SQL, and the read's failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "app/commands/planning_commands_fixture.h"
#include "payload/json_writer.h"
#include "runtime/clock.h"
#include "time/instant.h"

namespace {

using nlohmann::json;

const std::string kT1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a1";
const std::string kP1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b1";
const std::string kO1 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000001";
constexpr const char* kReadFailed = "无法读取工作空间，请重试。";

// The projects' last-change time as the per-project form: the latest by julian day of the
// project's creation, its project journal, the owner's content journal on its id and its mirror
// row; on equal days the first source in that order, then the greater text.
constexpr const char* kUpdatedAtReference =
    "SELECT p.id AS id, (SELECT at FROM ("
    "SELECT p.created_at AS at, 0 AS source"
    " UNION ALL SELECT occurred_at, 1 FROM project_events WHERE project_id=p.id AND "
    "owner_id=p.owner_id"
    " UNION ALL SELECT occurred_at, 2 FROM content_events WHERE owner_id=p.owner_id AND "
    "entity_id=p.id"
    " UNION ALL SELECT updated_at, 3 FROM lan_entities WHERE id=p.id AND kind='project')"
    " ORDER BY julianday(at) DESC NULLS LAST, source, at DESC LIMIT 1) AS t"
    " FROM projects p WHERE p.owner_id='$OWNER' AND p.deleted_at IS NULL ORDER BY p.id";

class ProductivitySnapshot : public planning_test::CommandFixture {
  protected:
    json snapshot() {
        const std::string answer = call("productivity_snapshot", "{}");
        EXPECT_NE(answer.substr(0, 4), "ERR:") << answer;
        return answer.substr(0, 4) == "ERR:" ? json() : json::parse(answer);
    }
    void project(const std::string& id, const std::string& extra_columns = "",
                 const std::string& extra_values = "",
                 const std::string& created = "2026-01-05T08:00:00.000Z") {
        sql("INSERT INTO projects(id, owner_id, name, outcome, priority, version, created_at" +
            extra_columns + ") VALUES ('" + id + "', '$OWNER', '项目" + id + "', '', 1, 0, '" +
            created + "'" + extra_values + ")");
    }
    void task(const std::string& id, const std::string& extra_columns = "",
              const std::string& extra_values = "") {
        sql("INSERT INTO tasks(id, owner_id, title, source, created_at" + extra_columns +
            ") VALUES ('" + id + "', '$OWNER', '任务', 'temporary', '2026-01-05T08:00:00.000Z'" +
            extra_values + ")");
    }
    void content_event(const std::string& id, const std::string& entity, const std::string& kind,
                       const std::string& at) {
        sql("INSERT INTO content_events(id, owner_id, entity_id, kind, occurred_at, payload) "
            "VALUES ('" +
            id + "', '$OWNER', '" + entity + "', '" + kind + "', '" + at + "', '{\"n\":1}')");
    }
    json find(const json& list, const std::string& id) {
        for (const json& row : list) {
            if (row.value("id", "") == id) return row;
        }
        return nullptr;
    }
};

TEST_F(ProductivitySnapshot, FreshWorkspaceAnswersEmptyListsAndTheReport) {
    const std::string report = text("SELECT report FROM migration_reports WHERE version=11");
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(call("productivity_snapshot", "{}"),
              R"({"days":[],"events":[],"labels":[],"legacyPlans":[],"migrationReport":)" +
                  payload::write_json(json(report)) +
                  R"(,"projects":[],"sections":[],"settings":[],"tasks":[]})");
}

TEST_F(ProductivitySnapshot, PreparedDayAndCapturedTask) {
    set_fixed_time(Instant{parse_instant("2026-01-05T02:00:00Z")->seconds});
    ASSERT_EQ(call("prepare_daily_tasks", R"({"timeZone":"Asia/Shanghai"})"), "null");
    const json capture = {{"command",
                           {{"operationId", kO1},
                            {"taskId", kT1},
                            {"planId", kP1},
                            {"title", "买菜"},
                            {"executionDate", "2026-01-05"},
                            {"timeZone", "Asia/Shanghai"},
                            {"occurredAt", "2026-01-05T08:00:00.000Z"}}}};
    ASSERT_NE(call("capture_task", capture.dump()).substr(0, 4), "ERR:");
    const std::string answer = call("productivity_snapshot", "{}");
    set_fixed_time(std::nullopt);
    const json value = json::parse(answer);
    EXPECT_EQ(value["settings"].dump(), R"([{"timeZone":"Asia/Shanghai","version":0}])");
    ASSERT_EQ(value["tasks"].size(), 1u);
    EXPECT_EQ(
        value["tasks"][0].dump(),
        R"({"completedAt":null,"completionCriteria":"","createdAt":"2026-01-05T08:00:00.000Z","deadline":null,"followUp":null,"id":")" +
            kT1 +
            R"(","important":0,"labels":[],"notes":"","parentId":null,"plan":{"date":"2026-01-05","kind":"date"},"priority":4,"projectId":null,"rank":0,"rawStatus":"todo","sectionId":null,"status":"todo","statusReason":"","title":"买菜","version":0,"waiting":false,"waitingFor":"","waitingNote":""})");
    // The answer's own bytes list embedded values in key order too.
    EXPECT_NE(answer.find(R"("plan":{"date":"2026-01-05","kind":"date"})"), std::string::npos);
    EXPECT_EQ(value["legacyPlans"].dump(),
              R"([{"date":"2026-01-05","focus":0,"rank":0,"taskId":")" + kT1 + R"("}])");
    ASSERT_EQ(value["events"].size(), 1u);
    EXPECT_EQ(value["events"][0]["id"], text("SELECT id FROM content_events"));
    EXPECT_TRUE(value["events"][0]["payload"].is_object());
}

TEST_F(ProductivitySnapshot, MembersFollowTheirRows) {
    task("w1", ", waiting", ", 1");
    task("w2", ", waiting, status", ", 1, 'completed'");
    task("gone", ", deleted_at", ", '2026-01-05T09:00:00Z'");
    project("pc", ", canceled", ", 1");
    project("pa", ", status, archived_at", ", 'completed', '2026-01-06T00:00:00Z'");
    project("pu");
    sql("INSERT INTO project_events(id, owner_id, project_id, kind, occurred_at, payload) VALUES "
        "('pe1', '$OWNER', 'pu', 'project_saved', '2026-01-05T17:00:00+08:00', '{}')");
    project("pv");
    sql("INSERT INTO project_events(id, owner_id, project_id, kind, occurred_at, payload) VALUES "
        "('pe2', '$OWNER', 'pv', 'project_saved', '2026-01-05T15:00:00+08:00', '{}')");
    project("pd", ", deleted_at", ", '2026-01-05T09:00:00Z'");
    sql("INSERT INTO sections(id, project_id, name) VALUES ('s-live', 'pu', 'A'), "
        "('s-gone', 'pd', 'B')");
    sql("INSERT INTO labels(id, owner_id, name) VALUES ('l2', '$OWNER', '乙'), "
        "('l1', '$OWNER', '甲')");
    sql("INSERT INTO task_labels(task_id, label_id) VALUES ('w1', 'l1'), ('w1', 'l2')");
    sql("INSERT INTO daily_plan_items(id, owner_id, task_id, execution_date, time_zone, "
        "created_at, removed, is_summary) VALUES "
        "('i1', '$OWNER', 'w1', '2026-01-05', 'UTC', '2026-01-05T08:00:00Z', 0, 0),"
        "('i2', '$OWNER', 'w1', '2026-01-06', 'UTC', '2026-01-05T08:00:00Z', 1, 0),"
        "('i3', '$OWNER', 'w1', '2026-01-07', 'UTC', '2026-01-05T08:00:00Z', 0, 1)");
    content_event("e-later", "w1", "productivity", "2026-01-05T09:00:00Z");
    content_event("a-latest", "w1", "productivity", "2026-01-05T08:00:00Z");
    content_event("capture-1", "w1", "capture", "2026-01-05T10:00:00Z");
    sql("INSERT INTO day_notes(owner_id, date, outcome, closing, focus_ids) VALUES "
        "('$OWNER', '2026-01-05', '目标', '', '[\"w1\"]')");

    // Labels come by name in byte order: "乙" (E4 B9 99) before "甲" (E7 94 B2).
    const json value = snapshot();
    const json w1 = find(value["tasks"], "w1");
    EXPECT_EQ(w1["status"], "waiting");
    EXPECT_EQ(w1["rawStatus"], "todo");
    EXPECT_EQ(w1["waiting"], true);
    EXPECT_EQ(std::set<std::string>(w1["labels"].begin(), w1["labels"].end()),
              (std::set<std::string>{"l1", "l2"}));
    const json w2 = find(value["tasks"], "w2");
    EXPECT_EQ(w2["status"], "completed");
    EXPECT_EQ(w2["waiting"], true);
    EXPECT_TRUE(find(value["tasks"], "gone").is_null());

    EXPECT_EQ(find(value["projects"], "pc")["status"], "cancelled");
    EXPECT_EQ(find(value["projects"], "pa")["archivedAt"], "2026-01-06T00:00:00Z");
    EXPECT_EQ(find(value["projects"], "pu")["updatedAt"], "2026-01-05T17:00:00+08:00");
    EXPECT_EQ(find(value["projects"], "pv")["updatedAt"], "2026-01-05T08:00:00.000Z");
    EXPECT_TRUE(find(value["projects"], "pd").is_null());

    EXPECT_EQ(value["sections"].dump(),
              R"([{"id":"s-live","name":"A","projectId":"pu","rank":0,"version":0}])");
    EXPECT_EQ(value["labels"].dump(),
              R"([{"id":"l2","name":"乙","version":0},{"id":"l1","name":"甲","version":0}])");
    EXPECT_EQ(value["legacyPlans"].dump(),
              R"([{"date":"2026-01-05","focus":0,"rank":0,"taskId":"w1"}])");
    EXPECT_EQ(
        value["days"].dump(),
        R"([{"closing":"","date":"2026-01-05","focusIds":["w1"],"outcome":"目标","version":0}])");
    ASSERT_EQ(value["events"].size(), 2u);
    EXPECT_EQ(value["events"][0]["id"], "a-latest");
    EXPECT_EQ(value["events"][1]["id"], "e-later");
    EXPECT_EQ(value["events"][1]["payload"], json({{"n", 1}}));
}

// The one grouped pass agrees with the per-project form over journal rows of every kind and
// source, equal and unreadable times and mirror rows.
TEST_F(ProductivitySnapshot, ProjectChangeTimesMatchThePerProjectForm) {
    project("p1");
    project("p2", "", "", "2026-01-05T16:00:00+08:00");
    project("p3", "", "", "not a time");
    project("p4");
    project("p5");
    sql("INSERT INTO project_events(id, owner_id, project_id, kind, occurred_at, payload) VALUES "
        "('j1', '$OWNER', 'p1', 'project_saved', '2026-01-05T17:00:00+08:00', '{}'),"
        "('j2', '$OWNER', 'p1', 'project_saved', '2026-01-05T09:00:00Z', '{}'),"
        "('j3', '$OWNER', 'p2', 'project_saved', '2026-01-05T08:00:00Z', '{}'),"
        "('j4', '$OWNER', 'p3', 'project_saved', 'later', '{}'),"
        "('j5', '$OWNER', 'p4', 'project_saved', '2026-01-04T00:00:00Z', '{}')");
    content_event("c1", "p1", "productivity", "2026-01-05T10:00:00+01:00");
    content_event("c2", "p2", "content", "2026-01-05T08:00:00.000Z");
    content_event("c3", "p3", "capture", "2026-01-01T00:00:00Z");
    content_event("c4", "p4", "review", "2026-01-07T00:00:00Z");
    content_event("c5", "x-other", "productivity", "2027-01-01T00:00:00Z");
    sql("INSERT INTO lan_entities(id, kind, version, data, deleted, created_at, updated_at) VALUES "
        "('p4', 'project', 1, '{}', 0, '2026-01-01T00:00:00Z', '2026-01-08T00:00:00Z'),"
        "('p5', 'task', 1, '{}', 0, '2026-01-01T00:00:00Z', '2030-01-01T00:00:00Z'),"
        "('p2', 'project', 1, '{}', 0, '2026-01-01T00:00:00Z', '2026-01-05T08:00:00Z')");

    std::string snapshot_times;
    json projects = snapshot()["projects"];
    std::sort(projects.begin(), projects.end(),
              [](const json& a, const json& b) { return a["id"] < b["id"]; });
    for (const json& row : projects) {
        snapshot_times +=
            row["id"].get<std::string>() + "|" + row["updatedAt"].get<std::string>() + "\n";
    }
    const std::string reference =
        text("SELECT group_concat(id||'|'||t, char(10))||char(10) FROM (" +
             std::string(kUpdatedAtReference) + ")");
    EXPECT_EQ(snapshot_times, reference);
    EXPECT_NE(snapshot_times.find("p4|2026-01-08T00:00:00Z"), std::string::npos);
    EXPECT_NE(snapshot_times.find("p5|2026-01-05T08:00:00.000Z"), std::string::npos);
}

TEST_F(ProductivitySnapshot, MissingReportFailsTheRead) {
    sql("DELETE FROM migration_reports WHERE version=11");
    EXPECT_EQ(call("productivity_snapshot", "{}"), std::string("ERR:") + kReadFailed);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["stage"], "productivity_read");
    EXPECT_TRUE(lines[0]["operationId"].is_null());
}

TEST_F(ProductivitySnapshot, TextThatIsNotUtf8IsReplaced) {
    sql("INSERT INTO labels(id, owner_id, name) VALUES ('l1', '$OWNER', CAST(X'61FF62' AS TEXT))");
    EXPECT_EQ(snapshot()["labels"][0]["name"],
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
