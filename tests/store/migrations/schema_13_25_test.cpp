// The rules that migrations 13 to 25 put into the schema: recurrence occurrences, habit schedules,
// structured weekly reviews, the value ranges and keys of the new tables, and the fills that run
// when an older database is upgraded.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "store/migrations/schema_helpers.h"

using namespace store_test;

namespace {

const std::string owner = test_owner;
const std::string recurrence_stop = "请先到重复任务停止启用模板，并明确处理未来发生项";
const std::string instant_pattern = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";

// Runs each statement and fails the test on the first error.
void setup(Database& database, const std::vector<std::string>& statements) {
    for (const auto& sql : statements) ASSERT_EQ(run(database, sql), "") << sql;
}

std::string now_instant(Database& database) {
    return query_text(database, "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
}

// ---- Recurrence -------------------------------------------------------------------------------

struct ProjectStopCase {
    const char* name;
    const char* template_change;  // applied to the project's template before the change
    const char* change;           // applied to the project
    std::string expected;
};

TEST(RecurrenceSchema, ProjectCannotCloseWhileATemplateIsEnabled) {
    const ProjectStopCase cases[] = {
        {"complete, template enabled", "", "UPDATE projects SET status = 'completed'",
         refusal(recurrence_stop)},
        {"cancel, template enabled", "", "UPDATE projects SET canceled = 1",
         refusal(recurrence_stop)},
        {"archive stamp, template enabled", "",
         "UPDATE projects SET archived_at = '2024-03-01T00:00:00.000Z'", refusal(recurrence_stop)},
        {"complete, template enabled in the trash",
         "UPDATE recurrence_templates SET deleted_at = '2024-02-01T00:00:00.000Z'",
         "UPDATE projects SET status = 'completed'", refusal(recurrence_stop)},
        {"complete, template stopped", "UPDATE recurrence_templates SET enabled = 0",
         "UPDATE projects SET status = 'completed'", ""},
        {"cancel, template stopped", "UPDATE recurrence_templates SET enabled = 0",
         "UPDATE projects SET canceled = 1", ""},
        {"rename, template enabled", "", "UPDATE projects SET name = 'Renamed'", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto database = fresh_latest_database(dir);
        ASSERT_TRUE(database);
        setup(*database,
              {"INSERT INTO projects (id, owner_id, name, outcome, priority, version, created_at) "
               "VALUES ('p1', 'owner-1', 'Garden', 'green', 1, 0, '2024-01-01T00:00:00.000Z')",
               "INSERT INTO tasks (id, owner_id, title, project_id, status, source, created_at) "
               "VALUES ('done-task', 'owner-1', 'Dig', 'p1', 'completed', 'temporary', "
               "'2024-01-01T00:00:00.000Z')",
               "INSERT INTO recurrence_templates (id, owner_id, title, project_id, start_date, "
               "time_zone, interval_days) VALUES ('tpl', 'owner-1', 'Water', 'p1', '2024-01-01', "
               "'UTC', 1)"});
        if (*c.template_change) {
            ASSERT_EQ(run(*database, c.template_change), "");
        }
        EXPECT_EQ(run(*database, c.change), c.expected);
    }
}

// An occurrence `occ` of template `tpl` with key "2024-01-01", a second template `tpl2`, a
// top-level task `top` and a task `plain` that is no occurrence.
std::shared_ptr<Database> occurrence_database(const TempDir& dir) {
    auto database = fresh_latest_database(dir);
    if (!database) return nullptr;
    setup(
        *database,
        {"INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, "
         "interval_days) VALUES ('tpl', 'owner-1', 'Water', '2024-01-01', 'UTC', 1)",
         "INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, "
         "interval_days) VALUES ('tpl2', 'owner-1', 'Feed', '2024-01-01', 'UTC', 2)",
         "INSERT INTO tasks (id, owner_id, title, source, created_at, recurrence_template_id, "
         "occurrence_key) VALUES ('occ', 'owner-1', 'Water', 'temporary', "
         "'2024-01-01T00:00:00.000Z', "
         "'tpl', '2024-01-01')",
         "INSERT INTO tasks (id, owner_id, title, source, created_at) VALUES ('top', 'owner-1', "
         "'Top', "
         "'temporary', '2024-01-01T00:00:00.000Z')",
         "INSERT INTO tasks (id, owner_id, title, source, created_at) VALUES ('plain', 'owner-1', "
         "'Plain', 'temporary', '2024-01-01T00:00:00.000Z')"});
    return database;
}

struct ChangeCase {
    const char* name;
    std::string sql;
    std::string expected;  // "" accepted, else the failure text
};

TEST(RecurrenceSchema, OccurrencesKeepTheirIdentityAndStayTopLevel) {
    const std::string identity = refusal("发生项身份不可改变");
    const ChangeCase cases[] = {
        {"give the occurrence a parent", "UPDATE tasks SET parent_task_id = 'top' WHERE id = 'occ'",
         refusal("重复发生项仅支持顶层任务")},
        {"change the key", "UPDATE tasks SET occurrence_key = '2024-01-02' WHERE id = 'occ'",
         identity},
        {"clear the key", "UPDATE tasks SET occurrence_key = NULL WHERE id = 'occ'", identity},
        {"change the template", "UPDATE tasks SET recurrence_template_id = 'tpl2' WHERE id = 'occ'",
         identity},
        {"clear the template", "UPDATE tasks SET recurrence_template_id = NULL WHERE id = 'occ'",
         identity},
        {"write the same identity",
         "UPDATE tasks SET recurrence_template_id = 'tpl', occurrence_key = '2024-01-01' WHERE id "
         "= 'occ'",
         ""},
        {"make a plain task an occurrence",
         "UPDATE tasks SET recurrence_template_id = 'tpl', occurrence_key = '2024-01-05' WHERE id "
         "= 'plain'",
         ""},
        {"give a plain task a parent", "UPDATE tasks SET parent_task_id = 'top' WHERE id = 'plain'",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto database = occurrence_database(dir);
        ASSERT_TRUE(database);
        EXPECT_EQ(run(*database, c.sql), c.expected);
    }
}

TEST(RecurrenceSchema, OneTaskPerTemplateAndKey) {
    TempDir dir;
    auto database = occurrence_database(dir);
    ASSERT_TRUE(database);
    const std::string insert =
        "INSERT INTO tasks (id, owner_id, title, source, created_at, recurrence_template_id, "
        "occurrence_key) VALUES (?, ?, 'Water', 'temporary', '2024-01-01T00:00:00.000Z', ?, ?)";
    EXPECT_EQ(
        error_code(run(*database, insert,
                       {std::string("dup"), owner, std::string("tpl"), std::string("2024-01-01")})),
        2067);
    // The same key under another template, and tasks without a template, are not constrained.
    EXPECT_EQ(run(*database, insert,
                  {std::string("other"), owner, std::string("tpl2"), std::string("2024-01-01")}),
              "");
    EXPECT_EQ(run(*database, insert, {std::string("free1"), owner, nullptr, std::string("k")}), "");
    EXPECT_EQ(run(*database, insert, {std::string("free2"), owner, nullptr, std::string("k")}), "");
}

struct OverrideCase {
    const char* name;
    std::vector<std::string> before;  // run first; the mark is reset to 0 after them
    std::string change;
    std::int64_t expected_mark;
};

TEST(RecurrenceSchema, DepartingFromTheTemplateMarksTheOccurrence) {
    const std::string plan_item =
        "INSERT INTO daily_plan_items (id, owner_id, task_id, execution_date, time_zone, "
        "created_at) VALUES ('item', 'owner-1', 'occ', '2024-01-01', 'UTC', "
        "'2024-01-01T00:00:00.000Z')";
    const OverrideCase cases[] = {
        {"rename", {}, "UPDATE tasks SET title = 'Water twice' WHERE id = 'occ'", 1},
        {"new plan value",
         {},
         "UPDATE tasks SET plan_value = '{\"date\":\"2024-01-03\",\"kind\":\"date\"}' WHERE id = "
         "'occ'",
         1},
        {"plan item moved to another date",
         {plan_item},
         "UPDATE daily_plan_items SET execution_date = '2024-01-04' WHERE id = 'item'",
         1},
        {"cancel", {}, "UPDATE tasks SET status = 'cancelled' WHERE id = 'occ'", 1},
        {"complete", {}, "UPDATE tasks SET status = 'completed' WHERE id = 'occ'", 0},
        {"start", {}, "UPDATE tasks SET status = 'in_progress' WHERE id = 'occ'", 0},
        {"title written unchanged", {}, "UPDATE tasks SET title = title WHERE id = 'occ'", 0},
        {"notes changed", {}, "UPDATE tasks SET notes = 'n' WHERE id = 'occ'", 0},
        {"rename a plain task", {}, "UPDATE tasks SET title = 'Other' WHERE id = 'plain'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto database = occurrence_database(dir);
        ASSERT_TRUE(database);
        setup(*database, c.before);
        ASSERT_EQ(run(*database, "UPDATE tasks SET is_occurrence_override = 0"), "");
        ASSERT_EQ(run(*database, c.change), "");
        EXPECT_EQ(query_integer(*database,
                                "SELECT max(is_occurrence_override) FROM tasks WHERE id IN "
                                "('occ', 'plain')"),
                  c.expected_mark);
    }
}

// ---- Habits -----------------------------------------------------------------------------------

std::string schedule_insert(const std::string& habit, int version, const std::string& from,
                            const std::string& until) {
    return "INSERT INTO habit_schedules (habit_id, version, effective_from, effective_until, "
           "frequency, weekdays, weekly_target) VALUES ('" +
           habit + "', " + std::to_string(version) + ", '" + from + "', " +
           (until.empty() ? "NULL" : "'" + until + "'") + ", 'daily', '[]', 7)";
}

TEST(HabitSchema, SchedulesOfOneHabitNeverOverlap) {
    TempDir dir;
    auto database = fresh_latest_database(dir);
    ASSERT_TRUE(database);
    for (const char* habit : {"h1", "h2", "h3"}) {
        ASSERT_EQ(run(*database,
                      "INSERT INTO habits (id, owner_id, name, start_date, created_at) VALUES (?, "
                      "?, 'Run', '2024-01-01', '2024-01-01T00:00:00.000Z')",
                      {std::string(habit), owner}),
                  "");
    }
    const std::string overlap = refusal("Habit schedule ranges overlap");
    const ChangeCase steps[] = {
        {"first range", schedule_insert("h1", 1, "2024-01-01", "2024-02-01"), ""},
        {"adjoining open range", schedule_insert("h1", 2, "2024-02-01", ""), ""},
        {"first range extended into the second",
         "UPDATE habit_schedules SET effective_until = '2024-03-01' WHERE habit_id = 'h1' AND "
         "version = 1",
         overlap},
        {"only pausing the first",
         "UPDATE habit_schedules SET paused = 1 WHERE habit_id = 'h1' AND version = 1", ""},
        {"another habit's ranges are apart", schedule_insert("h2", 1, "2024-01-01", ""), ""},
        {"a later range inside an open one", schedule_insert("h2", 2, "2024-06-01", "2024-07-01"),
         overlap},
        {"an empty range", schedule_insert("h3", 1, "2024-01-01", "2024-01-01"), "code 275"},
        {"a check-in under an existing version",
         "INSERT INTO habit_entries (habit_id, local_date, status, timezone, occurred_at, "
         "schedule_version) VALUES ('h1', '2024-01-05', 'done', 'UTC', '2024-01-05T08:00:00.000Z', "
         "1)",
         ""},
        {"a check-in under a version the habit lacks",
         "INSERT INTO habit_entries (habit_id, local_date, status, timezone, occurred_at, "
         "schedule_version) VALUES ('h1', '2024-01-06', 'done', 'UTC', '2024-01-06T08:00:00.000Z', "
         "7)",
         "code 787"},
    };
    for (const auto& step : steps) {
        const auto result = run(*database, step.sql);
        if (step.expected.rfind("code ", 0) == 0) {
            EXPECT_EQ(error_code(result), std::stoi(step.expected.substr(5)))
                << step.name << ": " << result;
        } else {
            EXPECT_EQ(result, step.expected) << step.name;
        }
    }
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(version || ':' || ifnull(effective_until, "
                         "'open') || ':' || paused, ' ') FROM habit_schedules WHERE "
                         "habit_id = 'h1'"),
              "1:2024-02-01:1 2:open:0");
}

// ---- Weekly reviews ---------------------------------------------------------------------------

std::string review_body(const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d) {
    return "期间：2024-05-06 — 2024-05-12\n\n推进成果\n" + a + "\n\n阻塞\n" + b +
           "\n\n停止 / 暂停\n" + c + "\n\n下周重点\n" + d;
}

class WeeklyReviewSchema : public ::testing::Test {
  protected:
    void SetUp() override {
        database = fresh_latest_database(dir);
        ASSERT_TRUE(database);
        for (const char* record : {"R", "E", "N"}) {
            ASSERT_EQ(run(*database,
                          "INSERT INTO records (id, owner_id, title, body, record_type, "
                          "created_at, updated_at) VALUES (?, ?, 'Week 19', 'draft', 'review', "
                          "'2024-05-12T20:00:00.000Z', '2024-05-12T20:00:00.000Z')",
                          {std::string(record), owner}),
                      "");
        }
        setup(*database, {"INSERT INTO weekly_reviews VALUES ('R', '2024-05-06', '2024-05-12', "
                          "'A', 'B', 'C', 'D')",
                          "INSERT INTO weekly_reviews VALUES ('E', '2024-05-06', '2024-05-12', "
                          "'', '', '', '')"});
    }
    std::string write_body(const std::string& record, const std::string& body) {
        return run(*database, "UPDATE records SET body = ? WHERE id = ?", {body, record});
    }

    TempDir dir;
    std::shared_ptr<Database> database;
};

TEST_F(WeeklyReviewSchema, AcceptsOnlyTheBodyBuiltFromItsFields) {
    const std::string refused = refusal("Edit structured weekly review in review view");
    const std::string body = review_body("A", "B", "C", "D");
    EXPECT_EQ(body,
              "期间：2024-05-06 — 2024-05-12\n\n推进成果\nA\n\n阻塞\nB\n\n停止 / 暂停\nC\n\n下周重"
              "点\nD");
    EXPECT_EQ(write_body("R", body), "");
    EXPECT_EQ(run(*database, "UPDATE records SET title = 'Week 19, again' WHERE id = 'R'"), "");
    for (const std::string& wrong :
         {body + "\n", review_body("A", "B", "C", "E"), body.substr(0, body.size() - 1),
          std::string("期间:2024-05-06 — 2024-05-12\n\n推进成果\nA\n\n阻塞\nB\n\n停止 / "
                      "暂停\nC\n\n下周重点\nD")}) {
        EXPECT_EQ(write_body("R", wrong), refused) << wrong;
    }
    EXPECT_EQ(run(*database, "UPDATE records SET record_type = 'note' WHERE id = 'R'"), refused);
    EXPECT_EQ(query_text(*database, "SELECT body FROM records WHERE id = 'R'"), body);

    // The fields come first, then the rebuilt body.
    const std::string rebuilt = review_body("A2", "B", "C", "D");
    EXPECT_EQ(write_body("R", rebuilt), refused);
    ASSERT_EQ(run(*database, "UPDATE weekly_reviews SET achievements = 'A2' WHERE record_id = 'R'"),
              "");
    EXPECT_EQ(write_body("R", rebuilt), "");

    // Records without structured fields are free.
    EXPECT_EQ(write_body("N", "anything"), "");
    EXPECT_EQ(run(*database, "UPDATE records SET record_type = 'note' WHERE id = 'N'"), "");
}

TEST_F(WeeklyReviewSchema, EmptyFieldsStillNeedTheWholeBody) {
    const std::string refused = refusal("Edit structured weekly review in review view");
    EXPECT_EQ(write_body("E", "期间：2024-05-06 — 2024-05-12"), refused);
    EXPECT_EQ(write_body("E", ""), refused);
    EXPECT_EQ(write_body("E",
                         "期间：2024-05-06 — 2024-05-12\n\n推进成果\n\n\n阻塞\n\n\n停止 / "
                         "暂停\n\n\n下周重点\n"),
              "");
}

// ---- Upgrade fills ----------------------------------------------------------------------------

TEST(SchemaUpgrade, RecurrenceRulesCopyEachTemplate) {
    TempDir dir;
    auto database = database_at(dir, 16);
    ASSERT_TRUE(database);
    setup(*database,
          {"INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, "
           "interval_days, weekdays, expanded_through) VALUES ('t1', 'owner-1', 'Water', "
           "'2024-01-01', "
           "'UTC', 3, '[1,3]', '2024-02-01')",
           "INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, "
           "interval_days) VALUES ('t2', 'owner-1', 'Feed', '2024-03-05', 'Europe/Berlin', 366)"});
    upgrade_to_latest(*database);
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(r, ' | ') FROM (SELECT template_id || ',' || "
                         "effective_date || ',' || title || ',' || interval_days || ',' || "
                         "weekdays || ',' || time_zone || ',' || anchor_date || ',' || active || "
                         "',' || quote(interval_days_extended) AS r FROM recurrence_rules ORDER BY "
                         "template_id)"),
              "t1,2024-01-01,Water,3,[1,3],UTC,2024-01-01,1,NULL | "
              "t2,2024-03-05,Feed,366,[],Europe/Berlin,2024-03-05,1,NULL");
}

TEST(SchemaUpgrade, RecoveryStartKeepsPastStampsOnly) {
    TempDir dir;
    auto database = database_at(dir, 18);
    ASSERT_TRUE(database);
    for (const char* stamp : {"2021-05-05", "2099-01-01T00:00:00Z", "someday"}) {
        ASSERT_EQ(run(*database,
                      "INSERT INTO trash_batches (id, owner_id, target_type, target_id, title, "
                      "deleted_at, payload) VALUES (?, ?, 'task', 't', 'Old task', ?, '{}')",
                      {std::string("batch ") + stamp, owner, std::string(stamp)}),
                  "");
    }
    const auto before = now_instant(*database);
    upgrade_to_latest(*database);
    const auto after = now_instant(*database);
    EXPECT_EQ(query_text(*database,
                         "SELECT recovery_started_at FROM trash_batches WHERE "
                         "deleted_at = '2021-05-05'"),
              "2021-05-05");
    for (const char* stamp : {"2099-01-01T00:00:00Z", "someday"}) {
        SCOPED_TRACE(stamp);
        const auto started = query_text(*database,
                                        "SELECT recovery_started_at FROM trash_batches "
                                        "WHERE deleted_at = '" +
                                            std::string(stamp) + "'");
        EXPECT_TRUE(std::regex_match(started, std::regex(instant_pattern))) << started;
        EXPECT_LE(before, started);
        EXPECT_LE(started, after);
    }
}

TEST(SchemaUpgrade, HabitSchedulesTakeTheWorkspaceZone) {
    const std::pair<const char*, const char*> cases[] = {{"Europe/Berlin", "Europe/Berlin"},
                                                         {nullptr, "Asia/Hong_Kong"}};
    for (const auto& [workspace_zone, expected] : cases) {
        SCOPED_TRACE(expected);
        TempDir dir;
        auto database = database_at(dir, 21);
        ASSERT_TRUE(database);
        setup(*database, {"INSERT INTO habits (id, owner_id, name, start_date, created_at) VALUES "
                          "('h', 'owner-1', "
                          "'Read', '2024-01-01', '2024-01-01T00:00:00.000Z')",
                          schedule_insert("h", 1, "2024-01-01", "2024-03-01"),
                          schedule_insert("h", 2, "2024-03-01", "")});
        if (workspace_zone) {
            ASSERT_EQ(
                run(*database,
                    "INSERT INTO workspace_settings (owner_id, time_zone) VALUES ('owner-1', ?)",
                    {std::string(workspace_zone)}),
                "");
        }
        upgrade_to_latest(*database);
        EXPECT_EQ(query_text(*database,
                             "SELECT group_concat(version || ':' || time_zone, ' ') "
                             "FROM (SELECT * FROM habit_schedules ORDER BY version)"),
                  std::string("1:") + expected + " 2:" + expected);
    }
}

TEST(SchemaUpgrade, AchievementsBecomeRewardAgreements) {
    TempDir dir;
    auto database = database_at(dir, 24);
    ASSERT_TRUE(database);
    setup(*database,
          {"INSERT INTO cultivation_state (owner_id, breakthroughs, target, milestone, reward) "
           "VALUES ('owner-1', 2, 5, 'Next', 'Tea')",
           "INSERT INTO cultivation_achievements (id, owner_id, milestone, reward, created_at) "
           "VALUES ('X', 'owner-1', 'First', 'Cake', '2024-01-01T10:00:00.000Z')",
           "INSERT INTO cultivation_achievements (id, owner_id, milestone, reward, created_at, "
           "claimed_at) VALUES ('Y', 'owner-1', 'Second', 'Film', '2024-02-01T10:00:00.000Z', "
           "'2024-02-03T18:00:00.000Z')"});
    upgrade_to_latest(*database);
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(id || '=' || reward_id, ' ') FROM (SELECT "
                         "* FROM cultivation_achievements ORDER BY id)"),
              "X=X Y=Y");
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(r, ' | ') FROM (SELECT id || ',' || owner_id || ',' "
                         "|| milestone || ',' || reward || ',' || status || ',' || binding_mode || "
                         "',' || task_ids || ',' || quote(source_application_id) || ',' || "
                         "created_at || ',' || quote(unlocked_at) || ',' || quote(claimed_at) AS "
                         "r FROM cultivation_reward_agreements ORDER BY id)"),
              "X,owner-1,First,Cake,available,all,[],NULL,2024-01-01T10:00:00.000Z,"
              "'2024-01-01T10:00:00.000Z',NULL | "
              "Y,owner-1,Second,Film,claimed,all,[],NULL,2024-02-01T10:00:00.000Z,"
              "'2024-02-01T10:00:00.000Z','2024-02-03T18:00:00.000Z'");
    EXPECT_EQ(query_integer(*database,
                            "SELECT (SELECT count(*) FROM cultivation_achievement_tasks) + (SELECT "
                            "count(*) FROM cultivation_goal_tasks) + (SELECT count(*) FROM "
                            "cultivation_goal_baseline_tasks)"),
              0);
    EXPECT_EQ(query_text(*database,
                         "SELECT breakthroughs || ',' || target || ',' || rules_version "
                         "|| ',' || quote(goal_id) || ',' || quote(source_application_id)"
                         " FROM cultivation_state"),
              "2,5,1,NULL,NULL");
}

// ---- Value ranges -----------------------------------------------------------------------------

struct BoundaryCase {
    const char* name;
    std::string sql;                // with one parameter for the value, unless it tests a default
    std::optional<SqlValue> value;  // bound to the one parameter, when given
    int expected_code;              // 0 accepted
    std::string check_query = {};   // when accepted, must give check_result
    std::string check_result = {};
};

const std::string view_insert =
    "INSERT INTO saved_views (id, owner_id, name, query_json, created_at, updated_at) VALUES "
    "('v', 'owner-1', ?, '{}', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z')";
const std::string habit_insert =
    "INSERT INTO habits (id, owner_id, name, start_date, created_at) VALUES ('h2', 'owner-1', ?, "
    "'2024-01-01', '2024-01-01T00:00:00.000Z')";
const std::string template_insert =
    "INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, interval_days) "
    "VALUES ('t2', 'owner-1', 'Water', '2024-01-01', 'UTC', ?)";
const std::string template_extended_insert =
    "INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, interval_days, "
    "interval_days_extended) VALUES ('t2', 'owner-1', 'Water', '2024-01-01', 'UTC', 366, ?)";
const std::string rule_insert =
    "INSERT INTO recurrence_rules (template_id, effective_date, title, interval_days, weekdays, "
    "time_zone, anchor_date, interval_days_extended) SELECT 'tpl', '2024-01-01', 'Water', 366, "
    "'[]', 'UTC', '2024-01-01', ?";
const std::string schedule_interval_insert =
    "INSERT INTO habit_schedules (habit_id, version, effective_from, frequency, weekdays, "
    "weekly_target, interval_days) SELECT 'h', 1, '2024-01-01', 'daily', '[]', 1, ?";
const std::string schedule_target_insert =
    "INSERT INTO habit_schedules (habit_id, version, effective_from, frequency, weekdays, "
    "weekly_target) SELECT 'h', 1, '2024-01-01', 'weekly', '[]', ?";
const std::string entry_insert =
    "INSERT INTO habit_entries (habit_id, local_date, status, timezone, occurred_at, "
    "schedule_version) SELECT 'he', '2024-01-02', ?, 'UTC', '2024-01-02T08:00:00.000Z', 1";
const std::string entity_insert =
    "INSERT INTO lan_entities (id, kind, version, data, deleted, created_at, updated_at) SELECT "
    "'e', 'task', 1, ?, 0, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z'";
const std::string entity_local_insert = "INSERT INTO lan_entity_local (id, payload) SELECT 'e', ?";

void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.name; }

class SchemaBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(SchemaBoundaries, AcceptsOrRefusesTheValue) {
    const auto& c = GetParam();
    TempDir dir;
    auto database = fresh_latest_database(dir);
    ASSERT_TRUE(database);
    setup(
        *database,
        {"INSERT INTO habits (id, owner_id, name, start_date, created_at) VALUES ('h', 'owner-1', "
         "'Run', "
         "'2024-01-01', '2024-01-01T00:00:00.000Z')",
         "INSERT INTO habits (id, owner_id, name, start_date, created_at) VALUES ('he', 'owner-1', "
         "'Walk', '2024-01-01', '2024-01-01T00:00:00.000Z')",
         "INSERT INTO habit_schedules (habit_id, version, effective_from, frequency, weekdays, "
         "weekly_target) SELECT 'he', 1, '2024-01-01', 'daily', '[]', 7",
         "INSERT INTO recurrence_templates (id, owner_id, title, start_date, time_zone, "
         "interval_days) VALUES ('tpl', 'owner-1', 'Water', '2024-01-01', 'UTC', 1)"});
    std::vector<SqlValue> values;
    if (c.value) values.push_back(*c.value);
    const auto result = run(*database, c.sql, values);
    EXPECT_EQ(error_code(result), c.expected_code) << result;
    if (c.expected_code == 0 && !c.check_query.empty()) {
        EXPECT_EQ(query_text(*database, c.check_query), c.check_result);
    }
}

std::string repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

SqlValue text(const std::string& value) { return value; }
SqlValue integer(std::int64_t value) { return value; }

INSTANTIATE_TEST_SUITE_P(
    NewTables, SchemaBoundaries,
    ::testing::Values(
        BoundaryCase{"view name of 120 characters", view_insert, text(repeat("a", 120)), 0},
        BoundaryCase{"view name of 120 Chinese characters", view_insert, text(repeat("视", 120)),
                     0},
        BoundaryCase{"view name of 120 characters between blanks", view_insert,
                     text("  " + repeat("a", 120) + "  "), 0},
        BoundaryCase{"view name between blanks", view_insert, text("  x  "), 0},
        BoundaryCase{"blank view name", view_insert, text("   "), 275},
        BoundaryCase{"view name of 121 characters", view_insert, text(repeat("a", 121)), 275},
        BoundaryCase{"habit name of 500 characters", habit_insert, text(repeat("习", 500)), 0},
        BoundaryCase{"empty habit name", habit_insert, text(""), 275},
        BoundaryCase{"habit name of 501 characters", habit_insert, text(repeat("a", 501)), 275},
        BoundaryCase{"recovery window 1",
                     "INSERT INTO trash_settings (owner_id, recovery_days) VALUES ('owner-1', ?)",
                     integer(1), 0},
        BoundaryCase{"recovery window 3650",
                     "INSERT INTO trash_settings (owner_id, recovery_days) VALUES ('owner-1', ?)",
                     integer(3650), 0},
        BoundaryCase{"recovery window default",
                     "INSERT INTO trash_settings (owner_id) VALUES ('owner-1')", std::nullopt, 0,
                     "SELECT recovery_days || ',' || version FROM trash_settings", "30,0"},
        BoundaryCase{"recovery window 0",
                     "INSERT INTO trash_settings (owner_id, recovery_days) VALUES ('owner-1', ?)",
                     integer(0), 275},
        BoundaryCase{"recovery window 3651",
                     "INSERT INTO trash_settings (owner_id, recovery_days) VALUES ('owner-1', ?)",
                     integer(3651), 275},
        BoundaryCase{"template interval 1", template_insert, integer(1), 0},
        BoundaryCase{"template interval 366", template_insert, integer(366), 0},
        BoundaryCase{"template interval 0", template_insert, integer(0), 275},
        BoundaryCase{"template interval 367", template_insert, integer(367), 275},
        BoundaryCase{"template full interval NULL", template_extended_insert, SqlValue(nullptr), 0},
        BoundaryCase{"template full interval 1", template_extended_insert, integer(1), 0},
        BoundaryCase{"template full interval 3650", template_extended_insert, integer(3650), 0},
        BoundaryCase{"template full interval 0", template_extended_insert, integer(0), 275},
        BoundaryCase{"template full interval 3651", template_extended_insert, integer(3651), 275},
        BoundaryCase{"rule full interval NULL", rule_insert, SqlValue(nullptr), 0,
                     "SELECT active FROM recurrence_rules", "1"},
        BoundaryCase{"rule full interval 1", rule_insert, integer(1), 0},
        BoundaryCase{"rule full interval 3650", rule_insert, integer(3650), 0},
        BoundaryCase{"rule full interval 0", rule_insert, integer(0), 275},
        BoundaryCase{"rule full interval 3651", rule_insert, integer(3651), 275},
        BoundaryCase{"schedule interval 1", schedule_interval_insert, integer(1), 0},
        BoundaryCase{"schedule interval default",
                     "INSERT INTO habit_schedules (habit_id, version, effective_from, frequency, "
                     "weekdays, weekly_target) SELECT 'h', 1, '2024-01-01', 'daily', '[]', 1",
                     std::nullopt, 0,
                     "SELECT interval_days || ',' || paused || ',' || quote(time_zone) FROM "
                     "habit_schedules WHERE habit_id = 'h'",
                     "1,0,NULL"},
        BoundaryCase{"schedule interval 3650", schedule_interval_insert, integer(3650), 0},
        BoundaryCase{"schedule interval 0", schedule_interval_insert, integer(0), 275},
        BoundaryCase{"schedule interval 3651", schedule_interval_insert, integer(3651), 275},
        BoundaryCase{"weekly target 1", schedule_target_insert, integer(1), 0},
        BoundaryCase{"weekly target 7", schedule_target_insert, integer(7), 0},
        BoundaryCase{"weekly target 0", schedule_target_insert, integer(0), 275},
        BoundaryCase{"weekly target 8", schedule_target_insert, integer(8), 275},
        BoundaryCase{"stale days 1",
                     "INSERT INTO review_settings (owner_id, stale_days) VALUES ('owner-1', ?)",
                     integer(1), 0},
        BoundaryCase{"stale days 365",
                     "INSERT INTO review_settings (owner_id, stale_days) VALUES ('owner-1', ?)",
                     integer(365), 0},
        BoundaryCase{"stale days 0",
                     "INSERT INTO review_settings (owner_id, stale_days) VALUES ('owner-1', ?)",
                     integer(0), 275},
        BoundaryCase{"stale days 366",
                     "INSERT INTO review_settings (owner_id, stale_days) VALUES ('owner-1', ?)",
                     integer(366), 275},
        BoundaryCase{"stale days absent",
                     "INSERT INTO review_settings (owner_id) VALUES ('owner-1')", std::nullopt,
                     1299},
        BoundaryCase{"cultivation target default",
                     "INSERT INTO cultivation_state (owner_id) VALUES ('owner-1')", std::nullopt, 0,
                     "SELECT target || ',' || breakthroughs || ',' || rules_version FROM "
                     "cultivation_state",
                     "3,0,1"},
        BoundaryCase{"cultivation target 1",
                     "INSERT INTO cultivation_state (owner_id, target) VALUES ('owner-1', ?)",
                     integer(1), 0},
        BoundaryCase{"cultivation target 100",
                     "INSERT INTO cultivation_state (owner_id, target) VALUES ('owner-1', ?)",
                     integer(100), 0},
        BoundaryCase{"cultivation target 0",
                     "INSERT INTO cultivation_state (owner_id, target) VALUES ('owner-1', ?)",
                     integer(0), 275},
        BoundaryCase{"cultivation target 101",
                     "INSERT INTO cultivation_state (owner_id, target) VALUES ('owner-1', ?)",
                     integer(101), 275},
        BoundaryCase{"entry done", entry_insert, text("done"), 0},
        BoundaryCase{"entry skipped", entry_insert, text("skipped"), 0},
        BoundaryCase{"entry without status", entry_insert, SqlValue(nullptr), 0},
        BoundaryCase{"entry missed", entry_insert, text("missed"), 275},
        BoundaryCase{"entity data JSON", entity_insert, text("{\"table\":\"tasks\"}"), 0},
        BoundaryCase{"entity data not JSON", entity_insert, text("{"), 275},
        BoundaryCase{"entity local payload JSON", entity_local_insert, text("[1]"), 0},
        BoundaryCase{"entity local payload not JSON", entity_local_insert, text("{"), 275}),
    [](const auto& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

// ---- Keys -------------------------------------------------------------------------------------

TEST(SchemaKeys, RefuseSecondRowsWhereOneIsAllowed) {
    TempDir dir;
    auto database = fresh_latest_database(dir);
    ASSERT_TRUE(database);
    setup(*database,
          {"INSERT INTO ai_applications (owner_id, operation_id, run_id, command_json, "
           "receipt_json) VALUES ('owner-1', 'op-1', 'run-1', '{}', '{}')",
           "INSERT INTO cultivation_credits (owner_id, task_id, awarded_at) VALUES ('owner-1', "
           "'task-1', "
           "'2024-01-01T00:00:00.000Z')",
           "INSERT INTO cultivation_achievements (id, owner_id, milestone, reward, created_at) "
           "SELECT 'a1', 'owner-1', 'One', 'Tea', '2024-01-01T00:00:00.000Z'",
           "INSERT INTO cultivation_achievements (id, owner_id, milestone, reward, created_at) "
           "SELECT 'a2', 'owner-1', 'Two', 'Cake', '2024-02-01T00:00:00.000Z'",
           "INSERT INTO cultivation_achievement_tasks (achievement_id, owner_id, task_id) VALUES "
           "('a1', 'owner-1', 'task-1')"});
    const std::pair<const char*, int> cases[] = {
        {"INSERT INTO lan_entity_state (cursor) VALUES (5)", 275},
        {"INSERT INTO lan_entity_state (singleton) VALUES (2)", 275},
        {"INSERT INTO lan_entity_state (singleton) VALUES (1)", 1555},
        {"INSERT INTO ai_applications (owner_id, operation_id, run_id, command_json, receipt_json) "
         "SELECT owner_id, 'op-2', 'run-1', '{}', '{}' FROM local_profile",
         2067},
        {"INSERT INTO ai_applications (owner_id, operation_id, run_id, command_json, receipt_json) "
         "SELECT owner_id, 'op-1', 'run-2', '{}', '{}' FROM local_profile",
         1555},
        {"INSERT INTO cultivation_credits (owner_id, task_id, awarded_at) SELECT owner_id, "
         "'task-1', '2024-03-01T00:00:00.000Z' FROM local_profile",
         1555},
        {"INSERT INTO cultivation_achievement_tasks (achievement_id, owner_id, task_id) SELECT "
         "'a2', owner_id, 'task-1' FROM local_profile",
         2067},
        {"INSERT INTO cultivation_achievement_tasks (achievement_id, owner_id, task_id) SELECT "
         "'a2', owner_id, 'task-2' FROM local_profile",
         0},
    };
    for (const auto& [sql, code] : cases) {
        const auto result = run(*database, sql);
        EXPECT_EQ(error_code(result), code) << sql << "\n" << result;
    }
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM lan_entity_state"), 1);
}

TEST(SchemaKeys, PendingEntityOperationsKeepTheirInsertionOrder) {
    TempDir dir;
    auto database = fresh_latest_database(dir);
    ASSERT_TRUE(database);
    for (const char* id : {"op-z", "op-m", "op-a"}) {
        ASSERT_EQ(run(*database,
                      "INSERT INTO lan_entity_pending (operation_id, payload, blocked) VALUES (?, "
                      "'{}', ?)",
                      {std::string(id), std::int64_t{std::string(id) == "op-m" ? 1 : 0}}),
                  "");
    }
    ASSERT_EQ(run(*database,
                  "UPDATE lan_entity_pending SET blocked = 0, remote = NULL, message = "
                  "'' WHERE operation_id = 'op-m'"),
              "");
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(operation_id, ' ') FROM (SELECT "
                         "operation_id FROM lan_entity_pending ORDER BY rowid)"),
              "op-z op-m op-a");
}

}  // namespace
