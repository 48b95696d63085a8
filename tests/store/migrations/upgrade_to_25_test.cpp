// Opening files at version 25 and at version 14 with the real open step.
#include <gtest/gtest.h>

#include "store/migrations/schema_helpers.h"
#include "store/open_database.h"

using namespace store_test;

namespace {

std::vector<std::string> backups_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "backups", ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

const char* migration_rows = "SELECT * FROM _schema_migrations ORDER BY version";

TEST(UpgradeTo25, ReopeningALatestFileChangesNothing) {
    TempDir dir;
    const auto file = dir / "tavrin.db";
    auto first = open_local_database(file);
    ASSERT_TRUE(first.has_value()) << first.error().text();
    const auto recorded = dump_rows(*first->pool, migration_rows);
    first->pool->close();

    auto again = open_local_database(file);
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_EQ(again->owner_id, first->owner_id);
    EXPECT_EQ(again->device_id, first->device_id);
    EXPECT_EQ(dump_rows(*again->pool, migration_rows), recorded);
    EXPECT_EQ(query_integer(*again->pool, "SELECT count(*) FROM _schema_migrations"), 24);
    EXPECT_FALSE(std::filesystem::exists(dir / "backups"));
}

TEST(UpgradeTo25, AVersion14FileGetsOneBackupAndVersions16To25) {
    TempDir dir;
    const auto file = dir / "tavrin.db";
    std::string recorded_before, tasks_before, habits_before;
    {
        auto database = database_at(dir, 14, "tavrin.db");
        ASSERT_TRUE(database);
        ASSERT_EQ(exec(*database,
                       "INSERT INTO tasks (id, owner_id, title, source, created_at) VALUES "
                       "('task-1', 'owner-1', 'Write', 'temporary', '2024-05-01T08:00:00.000Z');"
                       "INSERT INTO habits (id, owner_id, name, start_date, created_at) VALUES "
                       "('habit-1', 'owner-1', 'Read', '2024-05-01', '2024-05-01T08:00:00.000Z');"
                       "INSERT INTO habit_schedules (habit_id, version, effective_from, frequency, "
                       "weekdays, weekly_target) VALUES ('habit-1', 1, '2024-05-01', 'weekly', "
                       "'[1,3]', 2);"),
                  "");
        recorded_before = dump_rows(*database, migration_rows);
        tasks_before = dump_rows(*database, "SELECT * FROM tasks ORDER BY rowid");
        habits_before = dump_rows(*database, "SELECT * FROM habits ORDER BY rowid");
        database->close();
    }

    auto opened = open_local_database(file);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_EQ(opened->owner_id, test_owner);
    EXPECT_EQ(opened->device_id, test_device);
    auto& database = *opened->pool;
    EXPECT_EQ(query_text(database,
                         "SELECT group_concat(version, ' ') FROM (SELECT version FROM "
                         "_schema_migrations WHERE version > 14 ORDER BY version)"),
              "16 17 18 19 20 21 22 23 24 25");
    EXPECT_EQ(dump_rows(database,
                        "SELECT * FROM _schema_migrations WHERE version <= 14 ORDER BY "
                        "version"),
              recorded_before);
    // Columns added later come after the old ones, with their defaults.
    const auto tasks_after = dump_rows(database, "SELECT * FROM tasks ORDER BY rowid");
    EXPECT_EQ(tasks_after, tasks_before);
    EXPECT_EQ(dump_rows(database,
                        "SELECT id, owner_id, name, trigger_context, normal_version, "
                        "minimum_version, notes, project_id, start_date, version, created_at FROM "
                        "habits ORDER BY rowid"),
              habits_before);
    EXPECT_EQ(query_text(database, "SELECT quote(deleted_at) FROM habits"), "NULL");
    EXPECT_EQ(query_text(database, "SELECT interval_days || ',' || time_zone FROM habit_schedules"),
              "1,Asia/Hong_Kong");

    const auto backups = backups_in(dir.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(backups[0].find("-before-upgrade-"), std::string::npos) << backups[0];
    auto backup = open_database(dir / "backups" / backups[0]);
    ASSERT_TRUE(backup);
    EXPECT_EQ(dump_rows(*backup, migration_rows), recorded_before);
}

}  // namespace
