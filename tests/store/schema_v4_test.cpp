// The constraints of the first four migrations, each refusal with its extended result code.
#include <gtest/gtest.h>

#include "store/store_fixture.h"

using namespace store_test;

namespace {

struct Case {
    const char* name;
    std::string sql;
    int code;  // 0: accepted
};

std::string event(const std::string& id, const std::string& kind,
                  const std::string& payload = "{}") {
    return "INSERT INTO domain_events VALUES ('" + id + "', 'o', 't1', '" + kind +
           "', '2024-05-01T08:00:00.000Z', '" + payload + "')";
}

std::string outbox(const std::string& id, const std::string& kind, int protocol = 1) {
    return "INSERT INTO sync_outbox VALUES ('" + id + "', 'o', 'd', " + std::to_string(protocol) +
           ", '" + kind + "', '{}', '2024-05-01T08:00:00.000Z')";
}

std::string task(const std::string& id, const std::string& title, const std::string& status,
                 const std::string& source) {
    return "INSERT INTO tasks (id, owner_id, title, status, source, created_at) VALUES ('" + id +
           "', 'o', '" + title + "', '" + status + "', '" + source + "', '2024')";
}

std::string completion(const std::string& id, const std::string& task_id,
                       const std::string& plan_id) {
    return "INSERT INTO execution_records VALUES ('" + id + "', 'o', '" + task_id + "', '" +
           plan_id + "', '2024-05-01', 'UTC', '2024-05-01T09:00:00.000Z', NULL)";
}

TEST(SchemaVersion4, ConstraintsRefuseWithTheirExtendedCodes) {
    TempDir dir;
    const auto file = dir / "v4.db";
    make_database_at_version(file, 4);
    auto db = open_database(file);
    ASSERT_EQ(
        exec(*db,
             "INSERT INTO local_profile VALUES (1, 'o', 'd');" +
                 task("t1", "A", "todo", "temporary") + ";" + task("t2", "B", "todo", "temporary") +
                 ";INSERT INTO daily_plan_items (id, owner_id, task_id, execution_date, "
                 "time_zone, created_at) VALUES ('p1', 'o', 't1', '2024-05-01', 'UTC', '2024'), "
                 "('p2', 'o', 't2', '2024-05-01', 'UTC', '2024');" +
                 completion("c1", "t1", "p1") + ";" + outbox("op-1", "capture_task")),
        "");

    std::vector<Case> cases;
    for (const char* kind :
         {"task_captured", "task_completed", "task_completion_undone", "task_edited",
          "task_edit_undone", "plan_updated", "inbox_captured", "task_scheduled"}) {
        cases.push_back({kind, event(std::string("e-") + kind, kind), 0});
    }
    cases.push_back({"journal kind of a later version", event("e-x", "project_task_created"), 275});
    cases.push_back({"journal payload not JSON", event("e-y", "task_captured", "{"), 275});
    for (const char* kind : {"capture_task", "complete_task", "undo_completion", "edit_task",
                             "update_plan", "set_capacity", "capture_inbox", "schedule_task"}) {
        cases.push_back({kind, outbox(std::string("op-") + kind, kind), 0});
    }
    cases.push_back({"outbox kind of a later version", outbox("op-x", "save_project"), 275});
    cases.push_back({"outbox protocol 2", outbox("op-y", "capture_task", 2), 275});
    cases.push_back({"outbox operation id reused", outbox("op-1", "capture_task"), 1555});
    cases.push_back({"blank title", task("t3", "   ", "todo", "temporary"), 275});
    cases.push_back({"status waiting", task("t4", "A", "waiting", "temporary"), 275});
    cases.push_back({"source x", task("t5", "A", "todo", "x"), 275});
    cases.push_back(
        {"second plan item for a task and date",
         "INSERT INTO daily_plan_items (id, owner_id, task_id, execution_date, time_zone, "
         "created_at) VALUES ('p3', 'o', 't1', '2024-05-01', 'UTC', '2024')",
         2067});
    cases.push_back({"second active completion", completion("c2", "t1", "p1"), 2067});
    cases.push_back({"completion on another task's plan item", completion("c3", "t2", "p1"), 787});
    cases.push_back(
        {"capacity 1441", "INSERT INTO day_preferences VALUES ('o', '2024-05-01', 1441, 0)", 275});
    cases.push_back(
        {"capacity 0", "INSERT INTO day_preferences VALUES ('o', '2024-05-02', 0, 0)", 0});
    cases.push_back(
        {"capacity NULL", "INSERT INTO day_preferences VALUES ('o', '2024-05-03', NULL, 0)", 0});
    cases.push_back(
        {"capacity without version",
         "INSERT INTO day_preferences (owner_id, date, minutes) VALUES ('o', '2024-05-04', 60)",
         1299});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = exec(*db, c.sql);
        if (c.code == 0) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(error_code_of(error), c.code) << error;
        }
    }
    // A revoked completion makes room for a new one.
    EXPECT_EQ(exec(*db, "UPDATE execution_records SET revoked_at = '2024-05-01T10:00:00.000Z';" +
                            completion("c4", "t1", "p1")),
              "");
}

}  // namespace
