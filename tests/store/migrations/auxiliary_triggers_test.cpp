// The triggers kept beside the versioned schema: a migrated file holds the migrations' checks,
// which count trashed children; the open step puts the listed ones in their place under the same
// names, once, so the schema keeps its description and a task whose children are all in the
// trash takes a dependency and leaves its project.
#include "store/auxiliary_triggers.h"

#include <gtest/gtest.h>

#include <map>

#include "store/migrations/schema_helpers.h"
#include "store/open_database.h"

using namespace store_test;

namespace {

std::map<std::string, std::string> trigger_texts(Database& database) {
    std::map<std::string, std::string> texts;
    for (const auto& trigger : kAuxiliaryTriggers) {
        texts[std::string(trigger.name)] =
            query_text(database, "SELECT sql FROM sqlite_master WHERE type='trigger' AND name='" +
                                     std::string(trigger.name) + "'");
    }
    return texts;
}

std::map<std::string, std::string> listed_texts() {
    std::map<std::string, std::string> texts;
    for (const auto& trigger : kAuxiliaryTriggers) {
        texts[std::string(trigger.name)] = std::string(trigger.sql);
    }
    return texts;
}

TEST(AuxiliaryTriggers, TheOpenStepReplacesTheMigrationsChecksOnceUnderTheirNames) {
    TempDir dir;
    {
        auto migrated = database_at(dir, latest_schema_version(), "tavrin.db");
        ASSERT_TRUE(migrated);
        for (const auto& [name, text] : trigger_texts(*migrated)) {
            EXPECT_NE(text, listed_texts()[name]) << name;
        }
        migrated->close();
    }
    for (int open = 0; open < 2; ++open) {
        auto opened = open_local_database(dir / "tavrin.db");
        ASSERT_TRUE(opened) << opened.error().text();
        EXPECT_EQ(trigger_texts(*opened->pool), listed_texts());
        EXPECT_EQ(
            query_integer(*opened->pool, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"),
            51);
        opened->pool->close();
    }
}

TEST(AuxiliaryTriggers, OnlyLiveChildrenMakeATaskNoLeafAndFollowItsProject) {
    TempDir dir;
    auto opened = open_local_database(dir / "tavrin.db");
    ASSERT_TRUE(opened) << opened.error().text();
    Database& db = *opened->pool;
    const std::string owner = opened->owner_id;
    for (const char* project : {"J1", "J2"}) {
        ASSERT_EQ(run(db,
                      "INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at) "
                      "VALUES(?,?,'p','',0,0,'2026-01-01T00:00:00Z')",
                      {std::string(project), owner}),
                  "");
    }
    const auto task = [&](const std::string& id, const SqlValue& parent) {
        EXPECT_EQ(run(db,
                      "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,source,"
                      "created_at) VALUES(?,?,'t','J1',?,'temporary','2026-01-01T00:00:00Z')",
                      {id, owner, parent}),
                  "");
    };
    task("A", nullptr);
    task("A1", std::string("A"));
    task("B", nullptr);
    task("B1", std::string("B"));
    ASSERT_EQ(run(db, "UPDATE tasks SET deleted_at='2026-01-02T00:00:00Z' WHERE id='A1'"), "");
    const std::string link =
        "INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) "
        "VALUES(?,?,?)";

    EXPECT_EQ(run(db, link, {owner, std::string("A"), std::string("B1")}), "");
    EXPECT_EQ(run(db, link, {owner, std::string("B1"), std::string("B")}),
              refusal("Dependency requires leaves"));
    EXPECT_EQ(run(db, "UPDATE tasks SET project_id='J2' WHERE id='B'"),
              refusal("Child project mismatch"));
    ASSERT_EQ(run(db, "DELETE FROM task_dependencies"), "");
    EXPECT_EQ(run(db, "UPDATE tasks SET project_id='J2' WHERE id='A'"), "");
    EXPECT_EQ(query_text(db, "SELECT project_id||parent_task_id FROM tasks WHERE id='A1'"), "J1A");
}

}  // namespace
