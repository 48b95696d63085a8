#include "store/entities/entity_local_data.h"

#include <gtest/gtest.h>

#include "store/entities/entity_export.h"
#include "store/entities/entity_mirror.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"
#include "store/entities/entity_workspace_fixture.h"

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

    auto exported = on_connection([](Connection& connection) {
        return export_lan_entities(connection);
    });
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

}  // namespace
