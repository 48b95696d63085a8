#include <gtest/gtest.h>

#include "store/store_fixture.h"

using namespace store_test;

namespace {

TEST(Migrator, AppliesThePrefixAndRecordsEachVersion) {
    TempDir dir;
    auto database = open_database(dir / "m.db");
    ASSERT_TRUE(database);
    ASSERT_TRUE(run_migrations(*database, migrations_through(4)).has_value());
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM _schema_migrations WHERE success"), 4);
    EXPECT_EQ(query_integer(*database, "SELECT max(version) FROM _schema_migrations"), 4);
    EXPECT_EQ(query_integer(*database, "SELECT min(execution_time) >= 0 FROM _schema_migrations"),
              1);
    // A second run only compares.
    ASSERT_TRUE(run_migrations(*database, migrations_through(4)).has_value());
    EXPECT_EQ(query_integer(*database, "SELECT count(*) FROM _schema_migrations"), 4);
}

}  // namespace
