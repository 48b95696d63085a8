#pragma once
// A migrated workspace as a batch leaves it for the side writes of its entities: the schema's
// triggers taken out and references checked only at the end (here: not at all), with the local
// profile of owner "o". Subclasses add the native rows their entities expect.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "store/entities/entity_apply.h"
#include "store/migrations.h"
#include "store/store_fixture.h"

namespace entity_apply_test {

inline constexpr const char* kOwner = "o";
inline constexpr const char* kCreated = "2024-03-05T08:00:00Z";
inline constexpr const char* kUpdated = "2024-03-06T09:30:00Z";

// An entity at version 3 with the fixed creation and change times.
inline Entity make_entity(const std::string& kind, const std::string& id, const std::string& data,
                          bool deleted = false) {
    Entity entity;
    entity.id = id;
    entity.kind = kind;
    entity.version = 3;
    entity.data = nlohmann::json::parse(data);
    entity.deleted = deleted;
    entity.created_at = kCreated;
    entity.updated_at = kUpdated;
    return entity;
}

class ApplyWorkspace : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", latest_schema_version());
        database_ = store_test::open_database(dir_ / "workspace.db");
        sql("PRAGMA foreign_keys=OFF");
        for (const auto& name : store_test::row_values(
                 *database_, "SELECT name FROM sqlite_master WHERE type='trigger'"))
            sql("DROP TRIGGER \"" + name + "\"");
        sql("INSERT INTO local_profile(owner_id,device_id) VALUES('o','d')");
    }
    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*database_, text), "") << text; }
    void task(const std::string& id, const std::string& owner,
              const std::string& deleted = "NULL") {
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at,deleted_at) VALUES('" + id +
            "','" + owner + "','t','temporary','c'," + deleted + ")");
    }
    // Applies and commits whatever was written, so that a failure's earlier writes show.
    std::string apply(const Entity& entity) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        auto transaction = connection->begin();
        EXPECT_TRUE(transaction.has_value());
        auto done = apply_lan_entity(*connection, kOwner, entity);
        EXPECT_TRUE(transaction->commit().has_value());
        return done ? std::string() : done.error().text();
    }
    std::string dump(const std::string& query) { return store_test::dump_rows(*database_, query); }
    std::string first_row(const std::string& query) {
        return store_test::first_row_values(*database_, query);
    }

    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

}  // namespace entity_apply_test
