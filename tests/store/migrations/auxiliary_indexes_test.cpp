// The auxiliary indexes beside the versioned schema: an opened file holds exactly these, with
// these definitions, on top of the indexes of final_schema.golden; a file made before them gains
// them on its next open and lists its days as before; a backup carries them and a restored copy
// holds them.
#include "store/auxiliary_indexes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "store/backups.h"
#include "store/migrations/schema_helpers.h"
#include "store/open_database.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_fixture.h"
#include "store/restore.h"

using namespace store_test;

namespace {

const std::filesystem::path golden_file =
    std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests/store/migrations/final_schema.golden";

// The auxiliary indexes as SQLite keeps them: name -> table and definition.
const std::map<std::string, std::pair<std::string, std::string>> expected_indexes = {
    {"active_records_by_date",
     {"execution_records",
      "CREATE INDEX active_records_by_date ON execution_records(owner_id, execution_date) WHERE "
      "revoked_at IS NULL"}},
    {"natural_kept_copies",
     {"lan_entity_local",
      "CREATE INDEX natural_kept_copies ON lan_entity_local(id) WHERE "
      "json_extract(payload,'$.kind') IN ('settings','plan','habit_check')"}},
    {"natural_mirror_entities",
     {"lan_entities",
      "CREATE INDEX natural_mirror_entities ON lan_entities(kind) WHERE kind IN "
      "('settings','plan','habit_check')"}},
    {"open_tasks_by_owner",
     {"tasks",
      "CREATE INDEX open_tasks_by_owner ON tasks(owner_id, parent_task_id) WHERE deleted_at IS "
      "NULL AND status NOT IN ('completed','cancelled')"}},
};

std::set<std::string> golden_index_names() {
    std::set<std::string> names;
    std::ifstream in(golden_file);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("  index ");
        if (at != 0) continue;
        const auto name = line.substr(8, line.find(' ', 8) - 8);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 11u);
    return names;
}

// Every explicit index of the file that the golden schema does not list.
std::map<std::string, std::pair<std::string, std::string>> extra_indexes(Database& database) {
    const auto golden = golden_index_names();
    std::map<std::string, std::pair<std::string, std::string>> found;
    auto connection = database.acquire();
    EXPECT_TRUE(connection);
    auto select = connection->prepare(
        "SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    EXPECT_TRUE(select);
    while (select->step().value_or(false)) {
        const auto name = select->text(0).value();
        if (!golden.count(name)) found[name] = {select->text(1).value(), select->text(2).value()};
    }
    return found;
}

std::set<std::string> core_names() {
    std::set<std::string> names;
    for (const auto& index : kAuxiliaryIndexes) names.insert(std::string(index.name));
    return names;
}

TEST(AuxiliaryIndexes, AnOpenedFileHoldsExactlyTheOnesTheCoreNames) {
    TempDir dir;
    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    const auto found = extra_indexes(*opened->pool);
    EXPECT_EQ(found, expected_indexes);
    std::set<std::string> names;
    for (const auto& [name, definition] : found) names.insert(name);
    EXPECT_EQ(names, core_names());
    // A second open leaves them as they are.
    opened->pool->close();
    auto again = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(extra_indexes(*again->pool), expected_indexes);
}

// A version-25 file as the program wrote it before the auxiliary indexes: the migrations and a
// profile, then days of open, completed, revoked and trashed tasks.
class FileMadeBefore : public ::testing::Test {
  protected:
    void SetUp() override {
        auto database = database_at(dir, latest_schema_version(), "tavrin.db");
        ASSERT_TRUE(database);
        ASSERT_TRUE(extra_indexes(*database).empty());
        const std::string o = test_owner;
        auto task = [&](const std::string& id, const std::string& status) {
            EXPECT_EQ(run(*database,
                          "INSERT INTO tasks(id,owner_id,title,status,source,created_at) "
                          "VALUES(?,?,?,?,'temporary','2026-01-01T00:00:00Z')",
                          {id, o, "task " + id, status}),
                      "");
        };
        auto item = [&](const std::string& id, const std::string& task_id, const std::string& date,
                        const std::string& created) {
            EXPECT_EQ(run(*database,
                          "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,"
                          "time_zone,created_at) VALUES(?,?,?,?,'UTC',?)",
                          {id, o, task_id, date, created}),
                      "");
        };
        auto record = [&](const std::string& id, const std::string& task_id,
                          const std::string& plan, const std::string& date, bool revoked) {
            EXPECT_EQ(
                run(*database,
                    "INSERT INTO execution_records(id,owner_id,task_id,plan_id,"
                    "execution_date,time_zone,occurred_at,revoked_at) "
                    "VALUES(?,?,?,?,?,'UTC','2026-01-05T01:00:00Z',?)",
                    {id, o, task_id, plan, date,
                     revoked ? SqlValue(std::string("2026-01-05T02:00:00Z")) : SqlValue(nullptr)}),
                "");
        };
        task("a", "todo");
        item("pa", "a", "2026-01-05", "2026-01-02T00:00:00Z");
        task("b", "blocked");
        item("pb", "b", "2026-01-05", "2026-01-01T00:00:00Z");
        task("c", "todo");
        item("pc4", "c", "2026-01-04", "2026-01-01T00:00:00Z");
        item("pc5", "c", "2026-01-05", "2026-01-03T00:00:00Z");
        record("rc", "c", "pc4", "2026-01-05", false);
        EXPECT_EQ(run(*database,
                      "UPDATE tasks SET status='completed',active_completion_id='rc' WHERE id='c'"),
                  "");
        task("d", "todo");
        item("pd", "d", "2026-01-05", "2026-01-02T00:00:00Z");
        record("rd", "d", "pd", "2026-01-05", true);
        EXPECT_EQ(run(*database, "UPDATE tasks SET status='completed' WHERE id='d'"), "");
        task("e", "todo");
        item("pe", "e", "2026-01-05", "2026-01-02T00:00:00Z");
        EXPECT_EQ(run(*database, "UPDATE tasks SET deleted_at='2026-01-05T03:00:00Z' WHERE id='e'"),
                  "");
        for (const char* date : dates) reference[date] = read_reference(*database, date);
        database->close();
    }

    static std::vector<std::string> read_reference(Database& database, const std::string& date) {
        auto connection = database.acquire();
        EXPECT_TRUE(connection);
        auto select = connection->prepare(day_row_sql(kListDayFilter));
        EXPECT_TRUE(select) << select.error().text();
        select->bind_all(test_owner, date, date);
        auto rows = read_records<PlanItemView>(*select);
        EXPECT_TRUE(rows) << rows.error().text();
        std::vector<std::string> lines;
        for (const auto& row : rows.value()) lines.push_back(planning_test::row_line(row));
        return lines;
    }

    static std::vector<std::string> listed(OpenDatabase& database, const std::string& date) {
        auto rows = list_day_rows(database, date);
        EXPECT_TRUE(rows) << rows.error().text();
        std::vector<std::string> lines;
        for (const auto& row : rows.value()) lines.push_back(planning_test::row_line(row));
        return lines;
    }

    static constexpr const char* dates[] = {"2026-01-04", "2026-01-05"};
    TempDir dir;
    std::map<std::string, std::vector<std::string>> reference;
};

TEST_F(FileMadeBefore, GainsTheIndexesOnOpenAndListsItsDaysAsBefore) {
    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(opened->owner_id, test_owner);
    EXPECT_EQ(extra_indexes(*opened->pool), expected_indexes);
    EXPECT_EQ(reference["2026-01-05"].size(), 3u);  // pb, pa, and pc4: completed on the 5th
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        EXPECT_EQ(listed(*opened, date), reference[date]);
    }
}

std::map<std::string, std::pair<std::string, std::string>> indexes_of_file(
    const std::string& file) {
    DatabaseOptions options;
    options.file = file;
    options.read_only = true;
    auto copy = Database::open(options);
    EXPECT_TRUE(copy) << copy.error().text();
    return copy ? extra_indexes(**copy) : decltype(extra_indexes(**copy)){};
}

TEST_F(FileMadeBefore, ABackupCarriesThemAndARestoreAddsThem) {
    // A backup of the file as it was, without them.
    std::string old_backup;
    {
        auto before = open_database(dir / "tavrin.db");
        ASSERT_TRUE(before);
        auto path = write_backup(*before, dir.path(), "manual");
        ASSERT_TRUE(path) << path.error().text();
        old_backup = path->path;
        before->close();
    }
    EXPECT_TRUE(indexes_of_file(old_backup).empty());

    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    auto backup = write_backup(*opened->pool, dir.path(), "manual");
    ASSERT_TRUE(backup) << backup.error().text();
    EXPECT_EQ(indexes_of_file(backup->path), expected_indexes);

    auto restored =
        restore_backup(dir / "tavrin.db", std::filesystem::path(old_backup).filename().string());
    ASSERT_TRUE(restored) << restored.error().text();
    EXPECT_EQ(indexes_of_file(restored->path), expected_indexes);
    auto reopened = open_local_database(restored->path);
    ASSERT_TRUE(reopened) << reopened.error().text();
    for (const char* date : dates) {
        SCOPED_TRACE(date);
        EXPECT_EQ(listed(*reopened, date), reference[date]);
    }
}

}  // namespace
