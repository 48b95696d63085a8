#pragma once
// A migrated workspace of owner "o" with foreign keys off, for the routines that read the
// current entity export.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/migrations.h"
#include "store/store_fixture.h"

namespace entity_workspace_test {

inline constexpr const char* kTaskE = "11111111-1111-4111-8111-00000000000e";
inline constexpr const char* kTaskF = "11111111-1111-4111-8111-00000000000f";

class EntityWorkspace : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", latest_schema_version());
        database_ = store_test::open_database(dir_ / "workspace.db");
        sql("PRAGMA foreign_keys=OFF");
    }
    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*database_, text), "") << text; }
    void task_row(const std::string& id, const std::string& title = "T") {
        sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) VALUES('" + id +
            "','o','" + title + "','todo','temporary','2024-05-01T00:00:00Z',1)");
    }
    // Runs `work` on the workspace's one connection, released again before returning.
    template <class Work>
    auto on_connection(Work work) {
        auto acquired = database_->acquire();
        EXPECT_TRUE(acquired.has_value());
        return work(*acquired);
    }
    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

}  // namespace entity_workspace_test
