#include "store/entities/entity_local_data.h"

#include <gtest/gtest.h>

#include "store/entities/entity_batch.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_workspace_fixture.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"

namespace {

using entity_workspace_test::kTaskE;
using entity_workspace_test::kTaskF;
using nlohmann::json;

class EntityLocalData : public entity_workspace_test::EntityWorkspace {
  protected:
    void mirror_row(const std::string& id, const std::string& kind, const char* local_data) {
        sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
            "local_data) VALUES('" +
            id + "','" + kind + "',1,'{}',0,'2024-01-01T00:00:00Z','2024-01-01T00:00:00Z','" +
            local_data + "')");
    }
    // The only mirror row: a generic row entity at `version` tied to the local row `local_id`.
    void mirror_desktop_row(const std::string& id, const std::string& table, const json& row,
                            int version, const std::string& local_id) {
        const json data = {{"table", table}, {"row", row}};
        sql("DELETE FROM lan_entities");
        sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
            "native_table,native_key) VALUES('" +
            id + "','desktop_row'," + std::to_string(version) + ",'" + data.dump() +
            "',0,'2026-03-02T08:00:00Z','2026-03-02T08:00:00Z','" + table + "','" +
            json{{"id", local_id}}.dump() + "')");
    }
    // Keeps the local form of `id` and answers it.
    json kept_form(const std::string& id) {
        auto done = on_connection(
            [&](Connection& connection) { return set_entity_local_data(connection, {id}); });
        EXPECT_TRUE(done.has_value()) << done.error().text();
        return json::parse(store_test::query_text(
            *database_, "SELECT local_data FROM lan_entities WHERE id='" + id + "'"));
    }
    // "fails: <text>" or the ids found, comma separated.
    std::string duplicates(const std::vector<Entity>& incoming) {
        auto found = on_connection(
            [&](Connection& connection) { return find_natural_duplicates(connection, incoming); });
        if (!found) return "fails: " + found.error().text();
        std::string ids;
        for (const auto& entity : *found) ids += (ids.empty() ? "" : ",") + entity.id;
        return ids;
    }
    void habit_entry(const std::string& date, const char* status) {
        sql("INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
            "schedule_version) VALUES('h','" +
            date + "'," + status + ",'UTC','" + date + "T09:00:00Z',1)");
    }
};

Entity incoming(const std::string& id, const std::string& kind, json data, bool deleted = false) {
    Entity entity;
    entity.id = id;
    entity.kind = kind;
    entity.version = 1;
    entity.data = std::move(data);
    entity.deleted = deleted;
    entity.created_at = entity.updated_at = "2024-05-01T00:00:00Z";
    return entity;
}

TEST_F(EntityLocalData, KeepsTheExportedLocalFormOfTheNamedIdsOnly) {
    // Every mirror row is exported, so F (named, unknown to the export) has no row at all, and
    // G (exported, not named) shows that other rows keep their text byte for byte.
    const std::string g = "11111111-1111-4111-8111-000000000001";
    task_row(kTaskE);
    mirror_row(kTaskE, "task", "{\"old\":1}");
    mirror_row(g, "task", "{ \"kept\" : true }");
    auto done = on_connection([](Connection& connection) {
        return set_entity_local_data(connection, {kTaskE, kTaskF});
    });
    ASSERT_TRUE(done.has_value()) << done.error().text();

    auto exported =
        on_connection([](Connection& connection) { return export_lan_entities(connection); });
    ASSERT_TRUE(exported.has_value());
    ASSERT_FALSE(exported->contains(kTaskF));
    auto local_data = [&](const std::string& id) {
        return store_test::query_text(*database_,
                                      "SELECT local_data FROM lan_entities WHERE id='" + id + "'");
    };
    const std::string e_local = local_data(kTaskE);
    EXPECT_EQ(e_local, compact_json(entity_record_json(exported->at(kTaskE))));
    EXPECT_EQ(e_local.rfind("{\"data\":{", 0), 0u);
    EXPECT_NE(e_local.find("},\"deleted\":false,\"kind\":\"task\"}"), std::string::npos);
    EXPECT_EQ(local_data(g), "{ \"kept\" : true }");
    EXPECT_EQ(store_test::query_integer(*database_, "SELECT count(*) FROM lan_entities"), 2);
}

// Where the application left local columns in place over the version just applied, the kept
// form is that version, so that the next preparation sends the local columns.
TEST_F(EntityLocalData, KeepsTheAppliedVersionWhereTheNativeRowsCouldNotTakeIt) {
    const std::string entity = "22222222-2222-5222-8222-000000000001";
    const json service_row = {{"id", "R"},
                              {"task_id", kTaskE},
                              {"execution_date", "2026-03-02"},
                              {"time_zone", "UTC"},
                              {"created_at", "2026-03-02T08:00:00Z"}};
    const json service_data = {{"table", "daily_plan_items"}, {"row", service_row}};
    auto local_data = [&](const std::string& id) {
        auto text = store_test::query_text(
            *database_, "SELECT local_data FROM lan_entities WHERE id='" + id + "'");
        return json::parse(text);
    };
    auto keep = [&](const std::set<std::string>& ids) {
        auto done = on_connection(
            [&](Connection& connection) { return set_entity_local_data(connection, ids); });
        ASSERT_TRUE(done.has_value()) << done.error().text();
    };
    task_row(kTaskE);
    // This device's own item of that day, tied to the service's entity when version 1 arrived.
    sql(std::string("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                    "created_at) VALUES('L','o','") +
        kTaskE + "','2026-03-02','UTC','2026-03-02T09:30:00Z')");
    for (int version : {1, 2}) {
        sql("DELETE FROM lan_entities");
        sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
            "native_table,native_key) VALUES('" +
            entity + "','desktop_row'," + std::to_string(version) + ",'" + service_data.dump() +
            R"(',0,'2026-03-02T08:00:00Z','2026-03-02T08:00:00Z','daily_plan_items','{"_initial_version":1,"id":"L"}'))");
        keep({entity});
        const json kept = local_data(entity);
        // At the version it was tied at the local row stands in: the service's row is kept;
        // at a later one the export, which gives the local row under the id peers know.
        EXPECT_EQ(kept["data"]["row"]["created_at"],
                  version == 1 ? "2026-03-02T08:00:00Z" : "2026-03-02T09:30:00Z")
            << version;
        EXPECT_EQ(kept["data"]["row"]["id"], "R") << version;
    }

    // A task planned on two days exports the later one; applying the service's earlier date left
    // both items in place, so the kept form holds the applied date.
    sql(std::string("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                    "created_at) VALUES('M','o','") +
        kTaskE + "','2026-03-03','UTC','2026-03-03T08:00:00Z')");
    mirror_row(kTaskE, "task", "{}");
    sql(R"(UPDATE lan_entities SET data='{"title":"T","executionDate":"2026-03-02"}' WHERE id=')" +
        std::string(kTaskE) + "'");
    keep({kTaskE});
    const json kept = local_data(kTaskE);
    EXPECT_EQ(kept["data"]["executionDate"], "2026-03-02");
    EXPECT_EQ(kept["data"]["title"], "T");
    EXPECT_EQ(kept["data"]["status"], "todo");
    auto exported = on_connection(
        [](Connection& connection) { return export_lan_entities_of(connection, {kTaskE}); });
    ASSERT_TRUE(exported.has_value());
    EXPECT_EQ(exported->at(kTaskE).data["executionDate"], "2026-03-03");
}

// A task that arrives without a plan date removes its items, and one that arrives planned for a
// day brings its item of that day back. An item whose removal the application left other than
// the service holds it keeps the applied version, so that the local state is sent; an item alike
// on both sides keeps the export, which is the same.
TEST_F(EntityLocalData, APlanItemRemovedOrBroughtBackWhileApplyingKeepsItsVersion) {
    const std::string entity = "33333333-3333-5333-8333-000000000001";
    task_row(kTaskE);
    sql(std::string("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                    "created_at,removed) VALUES('P','o','") +
        kTaskE + "','2026-03-02','UTC','2026-03-02T08:00:00Z',1)");
    for (int local_removed : {1, 0}) {
        SCOPED_TRACE(local_removed);
        sql("UPDATE daily_plan_items SET removed=" + std::to_string(local_removed));
        for (int applied_removed : {0, 1}) {
            const json row = {{"id", "P"},
                              {"task_id", kTaskE},
                              {"execution_date", "2026-03-02"},
                              {"time_zone", "UTC"},
                              {"created_at", "2026-03-02T08:00:00Z"},
                              {"removed", applied_removed}};
            mirror_desktop_row(entity, "daily_plan_items", row, 1, "P");
            EXPECT_EQ(kept_form(entity)["data"]["row"]["removed"], applied_removed)
                << applied_removed;
        }
    }
}

// The completion in force here is the task's active one, whatever the applied version named;
// the kept form holds the named one, so that the local one is sent.
TEST_F(EntityLocalData, ATaskKeepsTheAppliedActiveCompletion) {
    task_row(kTaskE);
    sql(std::string("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                    "created_at) VALUES('P','o','") +
        kTaskE + "','2026-03-02','UTC','c'); INSERT INTO execution_records(id,owner_id,task_id,"
                 "plan_id,execution_date,time_zone,occurred_at) VALUES('here','o','" +
        kTaskE + "','P','2026-03-02','UTC','2026-03-02T08:00:00Z'); UPDATE tasks SET "
                 "status='completed',active_completion_id='here',completed_at='2026-03-02T08:"
                 "00:00Z'");
    mirror_row(kTaskE, "task", "{}");
    sql(R"(UPDATE lan_entities SET data='{"status":"completed","desktop":{"active_completion_id":"there"}}')");
    const json kept = kept_form(kTaskE);
    EXPECT_EQ(kept["data"]["desktop"]["active_completion_id"], "there");
    EXPECT_EQ(kept["data"]["desktop"]["status"], "completed");
}

// A completion in force here that the applied version holds revoked (a completed task named it
// and brought it back) keeps that version, so that it is sent in force; the same record revoked on
// both sides keeps the export.
TEST_F(EntityLocalData, ACompletionBroughtBackKeepsItsRevokedVersion) {
    const std::string entity = "44444444-4444-5444-8444-000000000001";
    task_row(kTaskE);
    sql(std::string("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                    "created_at) VALUES('P','o','") +
        kTaskE + "','2026-03-02','UTC','c'); INSERT INTO execution_records(id,owner_id,task_id,"
                 "plan_id,execution_date,time_zone,occurred_at) VALUES('X','o','" +
        kTaskE + "','P','2026-03-02','UTC','2026-03-02T08:00:00Z')");
    for (const char* local_revoked : {"NULL", "'2026-03-02T09:00:00Z'"}) {
        SCOPED_TRACE(local_revoked);
        sql(std::string("UPDATE execution_records SET revoked_at=") + local_revoked);
        const json row = {{"id", "X"},
                          {"task_id", kTaskE},
                          {"plan_id", "P"},
                          {"execution_date", "2026-03-02"},
                          {"time_zone", "UTC"},
                          {"occurred_at", "2026-03-02T08:00:00Z"},
                          {"revoked_at", "2026-03-02T09:00:00Z"}};
        mirror_desktop_row(entity, "execution_records", row, 2, "X");
        EXPECT_EQ(kept_form(entity)["data"]["row"]["revoked_at"], "2026-03-02T09:00:00Z");
    }
}

TEST_F(EntityLocalData, SettingsDuplicateUnderAnotherId) {
    sql("INSERT INTO workspace_settings(owner_id,time_zone) VALUES('o','UTC')");
    const std::string local_id = on_connection([](Connection& connection) {
        auto exported = export_lan_entities(connection);
        return exported->begin()->first;
    });
    const std::string other = "99999999-9999-4999-8999-000000000001";
    EXPECT_EQ(duplicates({incoming(other, "settings", json::object())}), local_id);
    EXPECT_EQ(duplicates({incoming(other, "settings", json::object(), true)}), "");
    EXPECT_EQ(duplicates({incoming(local_id, "settings", json::object())}), "");
}

TEST_F(EntityLocalData, HabitCheckDuplicatesBySameHabitAndDate) {
    habit_entry("2024-05-01", "'done'");
    habit_entry("2024-05-03", "NULL");  // unchecked: exported as a deleted check
    const std::string h2 = derive_record_uuid("habit_check", json::array({"h", "2024-05-01"}));
    const std::string gone = derive_record_uuid("habit_check", json::array({"h", "2024-05-03"}));
    auto check = [](const std::string& id, const char* date, const char* habit = "h") {
        return incoming(id, "habit_check", json{{"habitId", habit}, {"date", date}});
    };
    const std::string h1 = "77777777-7777-4777-8777-000000000001";
    const std::string h3 = "77777777-7777-4777-8777-000000000003";
    const struct {
        const char* name;
        std::vector<Entity> incoming;
        std::string found;
    } cases[] = {
        {"same habit and date", {check(h1, "2024-05-01")}, h2},
        {"another date", {check(h1, "2024-05-02")}, ""},
        {"another habit", {check(h1, "2024-05-01", "g")}, ""},
        {"only itself", {check(h2, "2024-05-01")}, ""},
        {"only a deleted one", {check(h1, "2024-05-03")}, ""},
        {"two incoming, one hit", {check(h1, "2024-05-01"), check(h3, "2024-05-01")}, h2},
        {"a task is no natural record", {incoming(h1, "task", json::object())}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(duplicates(c.incoming), c.found) << c.name;
}

// The entities a batch application just wrote are taken as they are instead of read back: the
// kept forms must be those read back, numbers held in other forms than text gives included.
TEST_F(EntityLocalData, KeptFormsOfJustAppliedEntitiesEqualThoseReadBack) {
    sql("INSERT INTO local_profile(owner_id,device_id) VALUES('o','d')");
    const std::string project = "22222222-2222-4222-8222-000000000001";
    const std::string gone = "11111111-1111-4111-8111-000000000003";
    Entity task = incoming(kTaskE, "task",
                           json{{"title", "E"},
                                {"status", "todo"},
                                {"priority", std::int64_t{2}},
                                {"estimate", 1.0},
                                {"startDate", "2024-05-02"},
                                {"extra", {{"n", std::int64_t{-3}}, {"u", std::uint64_t{7}}}},
                                {"desktop",
                                 {{"id", kTaskE},
                                  {"title", "E"},
                                  {"source", "temporary"},
                                  {"priority_level", std::int64_t{2}},
                                  {"created_at", "2024-05-01T00:00:00Z"}}}});
    Entity plain = incoming(kTaskF, "task", json{{"title", "F"}, {"status", "todo"}});
    Entity removed = incoming(gone, "task", json{{"title", "G"}}, true);
    Entity folder = incoming(project, "project", json{{"title", "P"}, {"status", "active"}});
    const std::vector<Entity> batch = {task, plain, removed, folder};
    auto kept_forms = [&](bool held) {
        return on_connection([&](Connection& connection) {
            auto transaction = connection.begin();
            EXPECT_TRUE(transaction.has_value());
            auto applied = apply_lan_batch(connection, batch, "o");
            EXPECT_TRUE(applied.has_value()) << (applied ? "" : applied.error().text);
            std::set<std::string> ids;
            std::map<std::string, const Entity*> mirrored;
            for (const Entity& entity : batch) {
                ids.insert(entity.id);
                if (held) mirrored.emplace(entity.id, &entity);
            }
            auto kept = set_entity_local_data(connection, ids, mirrored);
            EXPECT_TRUE(kept.has_value()) << (kept ? "" : kept.error().text());
            std::string out;
            auto rows = connection.prepare("SELECT id,local_data FROM lan_entities ORDER BY id");
            EXPECT_TRUE(rows.has_value());
            while (*rows->step()) out += *rows->text(0) + " " + *rows->text(1) + "\n";
            EXPECT_TRUE(transaction->rollback().has_value());
            return out;
        });
    };
    const std::string read_back = kept_forms(false);
    EXPECT_NE(read_back.find("\"estimate\":1.0"), std::string::npos) << read_back;
    EXPECT_EQ(kept_forms(true), read_back);
}

}  // namespace
