// Opening, checking and upgrading the workspace database, on real files.
#include "store/open_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "store/store_fixture.h"

using namespace store_test;

namespace {

const std::regex v4_uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

std::vector<std::string> names_in(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string dump(Database& database, const std::string& table) {
    return dump_rows(database, "SELECT * FROM " + table + " ORDER BY rowid");
}

void insert_version1_rows(Database& database) {
    ASSERT_EQ(exec(database,
                   "INSERT INTO local_profile VALUES (1, 'owner-1', 'device-1');"
                   "INSERT INTO tasks VALUES ('task-1', 'owner-1', 'Write', NULL, 'todo', "
                   "  'temporary', '2024-05-01T08:00:00.000Z');"
                   "INSERT INTO domain_events VALUES ('event-1', 'owner-1', 'task-1', "
                   "  'task_captured', '2024-05-01T08:00:00.000Z', '{\"a\":1}');"
                   "INSERT INTO domain_events VALUES ('event-2', 'owner-1', 'task-1', "
                   "  'task_captured', '2024-05-01T08:00:01.000Z', '{\"a\":2}');"
                   "INSERT INTO sync_outbox VALUES ('op-1', 'owner-1', 'device-1', 1, "
                   "  'capture_task', '{\"x\":1}', '2024-05-01T08:00:00.000Z');"
                   "INSERT INTO sync_outbox VALUES ('op-2', 'owner-1', 'device-1', 1, "
                   "  'capture_task', '{\"x\":2}', '2024-05-01T08:00:01.000Z');"),
              "");
}

TEST(OpenDatabase, NewFileGetsTheSchemaTheProfileAndTheConnectionSettings) {
    for (const bool zero_byte_file : {false, true}) {
        SCOPED_TRACE(zero_byte_file ? "0-byte file" : "missing file");
        TempDir dir;
        const auto file = dir / "a/b/tavrin.db";
        if (zero_byte_file) {
            std::filesystem::create_directories(file.parent_path());
            std::ofstream{file};
        }
        auto opened = open_local_database(file, migrations_through(4));
        ASSERT_TRUE(opened) << opened.error().text();
        Database& db = *opened->pool;

        if (!zero_byte_file) {
            EXPECT_EQ(mode_of(dir / "a"), 0700u);
            EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
            EXPECT_EQ(mode_of(file), 0600u);
        }
        const char* descriptions[] = {"capture", "completion", "edit", "planning"};
        for (int version = 1; version <= 4; ++version) {
            const std::string where =
                " FROM _schema_migrations WHERE version = " + std::to_string(version);
            EXPECT_EQ(query_text(db, "SELECT description" + where), descriptions[version - 1]);
            EXPECT_EQ(query_integer(db, "SELECT success" + where), 1);
            EXPECT_EQ(query_integer(db, "SELECT execution_time >= 0" + where), 1);
            EXPECT_EQ(query_integer(db, "SELECT length(checksum)" + where), 48);
            const auto& migration = embedded_migrations()[static_cast<std::size_t>(version - 1)];
            std::string hex;
            for (auto byte : migration.checksum) {
                char two[3];
                std::snprintf(two, sizeof two, "%02X", byte);
                hex += two;
            }
            EXPECT_EQ(query_text(db, "SELECT hex(checksum)" + where), hex);
        }
        EXPECT_EQ(query_integer(db, "SELECT count(*) FROM _schema_migrations"), 4);

        EXPECT_EQ(query_integer(db, "SELECT count(*) FROM local_profile"), 1);
        EXPECT_NE(opened->owner_id, opened->device_id);
        EXPECT_TRUE(std::regex_match(opened->owner_id, v4_uuid)) << opened->owner_id;
        EXPECT_TRUE(std::regex_match(opened->device_id, v4_uuid)) << opened->device_id;

        EXPECT_EQ(query_text(db, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(query_integer(db, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(query_integer(db, "PRAGMA synchronous"), 2);
        EXPECT_EQ(query_integer(db, "PRAGMA busy_timeout"), 5000);
        EXPECT_EQ(query_integer(db, "PRAGMA recursive_triggers"), 0);

        EXPECT_EQ(
            query_text(db,
                       "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                       "WHERE type = 'table' AND name <> '_schema_migrations' ORDER BY name)"),
            "daily_plan_items day_events day_preferences domain_events execution_records "
            "local_profile sync_outbox tasks");
        EXPECT_EQ(query_text(db,
                             "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                             "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)"),
                  "daily_plan_by_date history_by_task one_active_completion plan_owner_task_id");
        EXPECT_EQ(query_integer(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
                  0);
        EXPECT_FALSE(std::filesystem::exists(dir / "a/b/backups"));

        const std::string owner_id = opened->owner_id, device_id = opened->device_id;
        opened->pool->close();
        auto again = open_local_database(file, migrations_through(4));
        ASSERT_TRUE(again) << again.error().text();
        EXPECT_EQ(again->owner_id, owner_id);
        EXPECT_EQ(again->device_id, device_id);
        EXPECT_EQ(query_integer(*again->pool, "SELECT count(*) FROM _schema_migrations"), 4);
        EXPECT_FALSE(std::filesystem::exists(dir / "a/b/backups"));
    }
}

TEST(OpenDatabase, UpgradeWritesOneBeforeUpgradeBackupAndKeepsTheRows) {
    TempDir dir;
    const auto file = dir / "tavrin.db";
    make_database_at_version(file, 1);
    std::string events_before, outbox_before;
    {
        auto db = open_database(file);
        insert_version1_rows(*db);
        events_before = dump(*db, "domain_events");
        outbox_before = dump(*db, "sync_outbox");
        db->close();
    }
    auto opened = open_local_database(file);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(opened->owner_id, "owner-1");
    EXPECT_EQ(
        query_integer(*opened->pool, "SELECT max(version) FROM _schema_migrations WHERE success"),
        latest_schema_version());
    EXPECT_EQ(std::count(events_before.begin(), events_before.end(), '\n'), 2);
    EXPECT_EQ(std::count(outbox_before.begin(), outbox_before.end(), '\n'), 2);
    EXPECT_EQ(dump(*opened->pool, "domain_events"), events_before);
    EXPECT_EQ(dump(*opened->pool, "sync_outbox"), outbox_before);

    const auto backups = names_in(dir / "backups");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].size(), 70u);
    EXPECT_TRUE(std::regex_match(
        backups[0],
        std::regex("^[0-9]{8}T[0-9]{6}-before-upgrade-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}"
                   "-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.db$")))
        << backups[0];
    EXPECT_EQ(mode_of(dir / "backups"), 0700u);
    EXPECT_EQ(mode_of(dir / "backups" / backups[0]), 0600u);
    auto backup = open_database(dir / "backups" / backups[0]);
    EXPECT_EQ(query_text(*backup, "SELECT group_concat(version) FROM _schema_migrations"), "1");
    EXPECT_EQ(dump(*backup, "domain_events"), events_before);
    EXPECT_EQ(dump(*backup, "sync_outbox"), outbox_before);
}

}  // namespace
