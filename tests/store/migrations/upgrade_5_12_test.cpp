// Upgrading older databases through migrations 5 to 12: the conversions of migration 11, its
// all-or-nothing failure, and the rebuilt journals and outbox keeping their rows.
#include <gtest/gtest.h>

#include <string>

#include "store/migrations/schema_rules_fixture.h"

using namespace store_test;

namespace {

// Version 10 rows that migration 11 converts. The instant X of A's completion is
// 2024-05-03T09:30:00.000Z.
const char* const version_10_rows = R"sql(
INSERT INTO local_profile (singleton, owner_id, device_id) VALUES (1, 'o', 'd');
INSERT INTO projects (id, owner_id, name, outcome, priority, version, created_at, status) VALUES
  ('P', 'o', 'P', '', 1, 0, '2024-01-01T00:00:00.000Z', 'active'),
  ('Q', 'o', 'Q', '', 1, 0, '2024-01-02T00:00:00.000Z', 'archived'),
  ('R', 'o', 'R', '', 1, 0, '2024-01-03T00:00:00.000Z', 'archived');
INSERT INTO tasks (id, owner_id, title, project_id, status, source, created_at, deadline,
                   deadline_time_zone, active_completion_id, deleted_at) VALUES
  ('A', 'o', 'A', 'P', 'completed', 'temporary', 'c', '2024-05-01T08:00:00Z', 'Asia/Shanghai', 'e1', NULL),
  ('B', 'o', 'B', NULL, 'completed', 'temporary', 'c', '2024-06-01T00:00:00Z', 'Europe/Paris', 'e2',
   '2024-06-02T00:00:00.000Z'),
  ('C', 'o', 'C', NULL, 'todo', 'temporary', 'c', NULL, NULL, NULL, NULL),
  ('qt', 'o', 'qt', 'Q', 'todo', 'temporary', 'c', NULL, NULL, NULL, NULL),
  ('rt', 'o', 'rt', 'R', 'completed', 'temporary', 'c', NULL, NULL, NULL, NULL),
  ('rt_trashed', 'o', 'rt2', 'R', 'todo', 'temporary', 'c', NULL, NULL, NULL, '2024-02-01T00:00:00.000Z');
INSERT INTO daily_plan_items (id, owner_id, task_id, execution_date, time_zone, created_at, removed,
                              is_summary) VALUES
  ('a1', 'o', 'A', '2024-05-01', 'UTC', 'c', 1, 0),
  ('a3', 'o', 'A', '2024-05-03', 'UTC', 'c', 0, 0),
  ('b1', 'o', 'B', '2024-05-05', 'UTC', 'c', 0, 0),
  ('c1', 'o', 'C', '2024-05-06', 'UTC', 'c', 0, 1);
INSERT INTO execution_records (id, owner_id, task_id, plan_id, execution_date, time_zone,
                               occurred_at) VALUES
  ('e1', 'o', 'A', 'a3', '2024-05-03', 'UTC', '2024-05-03T09:30:00.000Z'),
  ('e2', 'o', 'B', 'b1', '2024-05-05', 'UTC', '2024-05-05T10:00:00.000Z');
)sql";

// Every row of the tables the conversions touch, as one text.
const char* const rows_snapshot = R"sql(
SELECT json_array(
  (SELECT json_group_array(json_array(id, title, project_id, status, deadline, deadline_time_zone,
                                      active_completion_id, deleted_at, version))
   FROM (SELECT * FROM tasks ORDER BY rowid)),
  (SELECT json_group_array(json_array(id, status, plan_version, version))
   FROM (SELECT * FROM projects ORDER BY rowid)),
  (SELECT count(*) FROM daily_plan_items),
  (SELECT count(*) FROM execution_records))
)sql";

class UpgradeFrom10 : public ::testing::Test {
  protected:
    void SetUp() override {
        make_database_at_version(dir_ / "v10.db", 10);
        database_ = open_database(dir_ / "v10.db");
        ASSERT_TRUE(database_);
        ASSERT_EQ(exec(*database_, version_10_rows), "");
        plan_version_before_ =
            query_integer(*database_, "SELECT plan_version FROM projects WHERE id = 'P'");
    }
    std::string task(const std::string& id, const std::string& column) {
        return query_text(*database_, "SELECT " + column + " FROM tasks WHERE id = '" + id + "'");
    }
    std::string project(const std::string& id, const std::string& column) {
        return query_text(*database_,
                          "SELECT " + column + " FROM projects WHERE id = '" + id + "'");
    }

    TempDir dir_;
    std::shared_ptr<Database> database_;
    std::int64_t plan_version_before_ = 0;
};

TEST_F(UpgradeFrom10, ConvertsDeadlinesPlansCompletionsAndArchivedProjects) {
    auto upgraded = run_migrations(*database_, embedded_migrations());
    ASSERT_TRUE(upgraded.has_value()) << upgraded.error().text();

    EXPECT_EQ(
        task("A", "deadline_value"),
        R"({"kind":"instant","atUtc":"2024-05-01T08:00:00Z","displayTimezone":"Asia/Shanghai"})");
    EXPECT_EQ(task("A", "plan_value"), R"({"kind":"date","date":"2024-05-03"})");
    EXPECT_EQ(task("A", "completed_at"), "2024-05-03T09:30:00.000Z");
    EXPECT_EQ(project("P", "plan_version"), std::to_string(plan_version_before_ + 3));

    EXPECT_EQ(
        task("B", "deadline_value"),
        R"({"kind":"instant","atUtc":"2024-06-01T00:00:00Z","displayTimezone":"Europe/Paris"})");
    EXPECT_EQ(task("B", "plan_value"), R"({"kind":"date","date":"2024-05-05"})");
    EXPECT_EQ(task("B", "completed_at"), "2024-05-05T10:00:00.000Z");
    EXPECT_EQ(task("B", "deleted_at"), "2024-06-02T00:00:00.000Z");

    EXPECT_EQ(query_integer(*database_, "SELECT plan_value IS NULL FROM tasks WHERE id = 'C'"), 1);

    EXPECT_EQ(project("Q", "status"), "paused");
    EXPECT_EQ(query_integer(*database_, "SELECT archived_at IS NULL FROM projects WHERE id = 'Q'"),
              1);
    EXPECT_EQ(project("R", "status"), "completed");
    EXPECT_EQ(project("R", "archived_at"), "2024-01-03T00:00:00.000Z");

    // The guard is back in its final form: the trashed task is frozen, a restore passes.
    EXPECT_EQ(exec(*database_, "UPDATE tasks SET title = 'x' WHERE id = 'B'"),
              trigger_refusal("Deleted task"));
    EXPECT_EQ(exec(*database_, "UPDATE tasks SET deleted_at = NULL WHERE id = 'B'"), "");
}

TEST_F(UpgradeFrom10, AFailureInsideMigration11LeavesVersion10Untouched) {
    const auto before = query_text(*database_, rows_snapshot);
    auto sequence = migrations_through(10);
    const auto through_11 = migrations_through(11);
    const auto& real = through_11.back();
    ASSERT_EQ(real.version, 11);
    sequence.push_back(
        make_migration(11, real.description, real.sql + "INSERT INTO no_such_table VALUES (1);\n"));

    auto upgraded = run_migrations(*database_, sequence);
    ASSERT_FALSE(upgraded.has_value());
    EXPECT_NE(upgraded.error().text().find("11"), std::string::npos) << upgraded.error().text();

    EXPECT_EQ(query_integer(*database_, "SELECT max(version) FROM _schema_migrations"), 10);
    EXPECT_EQ(query_integer(*database_,
                            "SELECT count(*) FROM sqlite_master "
                            "WHERE name IN ('workspace_settings', 'migration_reports')"),
              0);
    EXPECT_EQ(
        query_integer(*database_,
                      "SELECT count(*) FROM pragma_table_info('tasks') WHERE name = 'plan_value'"),
        0);
    EXPECT_EQ(
        query_integer(*database_, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 17);
    EXPECT_EQ(query_text(*database_, rows_snapshot), before);
    // The first form of the guard is still there: it refuses even a restore.
    EXPECT_EQ(exec(*database_, "UPDATE tasks SET deleted_at = NULL WHERE id = 'B'"),
              trigger_refusal("Deleted task"));
}

// The journals and the outbox keep every row, in row order, through their rebuilds in 6, 7, 8
// and 10.
TEST(UpgradeFrom5, RebuiltJournalsAndOutboxKeepTheirRows) {
    TempDir dir;
    make_database_at_version(dir / "v5.db", 5);
    auto database = open_database(dir / "v5.db");
    ASSERT_TRUE(database);
    ASSERT_EQ(exec(*database, R"sql(
INSERT INTO local_profile (singleton, owner_id, device_id) VALUES (1, 'o', 'd');
INSERT INTO projects (id, owner_id, name, outcome, priority, version, created_at)
  VALUES ('P', 'o', 'P', '', 0, 0, 'c');
INSERT INTO tasks (id, owner_id, title, project_id, status, source, created_at)
  VALUES ('t', 'o', 't', 'P', 'todo', 'temporary', 'c');
INSERT INTO domain_events VALUES ('z', 'o', 't', 'project_task_created', 'x1', '{"b":1}'),
  ('a', 'o', 't', 'task_captured', 'x2', '[]');
INSERT INTO sync_outbox VALUES ('z', 'o', 'd', 1, 'assign_project', '{}', 'x1'),
  ('a', 'o', 'd', 1, 'capture_task', '{"a":[1]}', 'x2');
INSERT INTO project_events VALUES ('z', 'o', 'P', 'project_saved', 'x1', '{}'),
  ('a', 'o', 'P', 'project_saved', 'x2', '{"n":2}');
)sql"),
              "");
    const std::string snapshot = R"sql(
SELECT json_array(
  (SELECT json_group_array(json_array(id, owner_id, task_id, kind, occurred_at, payload))
   FROM (SELECT * FROM domain_events ORDER BY rowid)),
  (SELECT json_group_array(json_array(operation_id, owner_id, device_id, protocol_version, kind,
                                      payload, created_at))
   FROM (SELECT * FROM sync_outbox ORDER BY rowid)),
  (SELECT json_group_array(json_array(id, owner_id, project_id, kind, occurred_at, payload))
   FROM (SELECT * FROM project_events ORDER BY rowid)))
)sql";
    const auto before = query_text(*database, snapshot);
    ASSERT_NE(before.find("\"z\""), std::string::npos);
    auto upgraded = run_migrations(*database, embedded_migrations());
    ASSERT_TRUE(upgraded.has_value()) << upgraded.error().text();
    EXPECT_EQ(query_text(*database, snapshot), before);
    EXPECT_EQ(query_integer(*database,
                            "SELECT count(*) FROM sqlite_master WHERE name IN "
                            "('old_domain_events', 'old_sync_outbox', "
                            "'old_project_events', 'content_old_outbox')"),
              0);
    EXPECT_EQ(query_integer(*database,
                            "SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                            "AND name = 'history_by_task' AND tbl_name = 'domain_events'"),
              1);
}

}  // namespace
