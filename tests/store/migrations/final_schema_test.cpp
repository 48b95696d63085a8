// A new database ends at version 25 with exactly the schema of final_schema.golden; an opened
// one holds that schema and the auxiliary indexes (auxiliary_indexes_test.cpp), which the golden
// comparison leaves out by the names the core lists.
#include <gtest/gtest.h>

#include "store/auxiliary_indexes.h"
#include "store/migrations/schema_description.h"
#include "store/migrations/schema_helpers.h"
#include "store/open_database.h"

using namespace store_test;

namespace {

const std::filesystem::path golden_file =
    std::filesystem::path(TAVRIN_SOURCE_DIR) / "tests/store/migrations/final_schema.golden";

std::set<std::string> auxiliary_names() {
    std::set<std::string> names;
    for (const auto& index : kAuxiliaryIndexes) names.insert(std::string(index.name));
    return names;
}

class FinalSchema : public ::testing::Test {
  protected:
    TempDir dir;
    std::shared_ptr<Database> database = database_at(dir, latest_schema_version());
};

TEST_F(FinalSchema, EqualsTheGoldenDescription) {
    ASSERT_TRUE(database);
    const auto expected = read_schema_description(golden_file);
    for (const bool through_the_open_step : {false, true}) {
        SCOPED_TRACE(through_the_open_step ? "opened" : "migrated");
        std::shared_ptr<Database> described = database;
        if (through_the_open_step) {
            auto opened = open_local_database(dir / "opened.db");
            ASSERT_TRUE(opened) << opened.error().text();
            described = opened->pool;
        }
        const auto actual = describe_schema(*described, auxiliary_names());
        for (const auto& [name, table] : expected) {
            const auto found = actual.find(name);
            if (found == actual.end()) {
                ADD_FAILURE() << "missing table " << name;
                continue;
            }
            EXPECT_EQ(table_text(found->second), table_text(table)) << "table " << name;
        }
        for (const auto& [name, table] : actual) {
            EXPECT_TRUE(expected.count(name)) << "unexpected table " << name << "\n"
                                              << table_text(table);
        }
    }
}

TEST_F(FinalSchema, CountsTablesTriggersAndIndexes) {
    ASSERT_TRUE(database);
    EXPECT_EQ(query_integer(*database,
                            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT "
                            "LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> '_schema_migrations'"),
              55);
    EXPECT_EQ(query_integer(*database,
                            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS "
                            "NOT NULL"),
              11);
    const std::pair<const char*, int> triggers[] = {
        {"tasks", 33},           {"projects", 9},
        {"daily_plan_items", 2}, {"task_dependencies", 2},
        {"project_context", 2},  {"habit_schedules", 2},
        {"records", 1},
    };
    for (const auto& [table, count] : triggers) {
        EXPECT_EQ(query_text(*database,
                             "SELECT count(*) FROM sqlite_master WHERE type = "
                             "'trigger' AND tbl_name = '" +
                                 std::string(table) + "'"),
                  std::to_string(count))
            << table;
    }
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"),
              51);
}

TEST_F(FinalSchema, RecordsTheTwentyFourMigrationsWithoutFifteen) {
    ASSERT_TRUE(database);
    EXPECT_EQ(latest_schema_version(), 25);
    const char* expected =
        "1 capture|2 completion|3 edit|4 planning|5 projects|6 task details|7 subtasks|"
        "8 project workspace|9 day periods|10 capture records|11 productivity|12 trash|"
        "13 recurrence|14 habits|16 views|17 recurrence rules|18 reviews|19 trash retention|"
        "20 lan sync|21 lan entities|22 rule sync fields|23 habit daily plans|24 ai planner|"
        "25 cultivation rewards";
    EXPECT_EQ(query_text(*database,
                         "SELECT group_concat(version || ' ' || description, '|') FROM (SELECT "
                         "version, description FROM _schema_migrations WHERE success ORDER BY "
                         "version)"),
              expected);
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM _schema_migrations"), 24);
    ASSERT_EQ(embedded_migrations().size(), 24u);
    EXPECT_EQ(embedded_migrations().back().version, 25);
}

TEST_F(FinalSchema, HoldsTheRowsTheMigrationsInsert) {
    ASSERT_TRUE(database);
    EXPECT_EQ(query_text(*database,
                         "SELECT count(*) || ':' || group_concat(quote(singleton) || ',' || "
                         "quote(cursor) || ',' || quote(last_success) || ',' || quote(generation)) "
                         "FROM lan_entity_state"),
              "1:1,0,NULL,NULL");
    EXPECT_EQ(
        query_text(*database, "SELECT count(*) || ':' || max(version) FROM migration_reports"),
        "1:11");
}

}  // namespace
