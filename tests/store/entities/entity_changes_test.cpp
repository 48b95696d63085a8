#include "store/entities/entity_changes.h"

#include <gtest/gtest.h>

#include "payload/payload.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_workspace_fixture.h"
#include "store/json_values.h"

namespace {

using entity_workspace_test::kTaskE;
using nlohmann::json;

constexpr const char* kRemoteR = "22222222-2222-4222-8222-000000000002";

Entity entity_at(std::int64_t version, const char* created, json data) {
    Entity entity;
    entity.id = "e";
    entity.kind = "task";
    entity.version = version;
    entity.data = std::move(data);
    entity.created_at = created;
    entity.updated_at = "u";
    return entity;
}

TEST(EntityChanges, ChangeTakesBaseDataVersionAndCreation) {
    const Entity entity = entity_at(7, "entity-created", json{{"title", "new"}});
    const Entity base0 = entity_at(0, "base-created", json{{"title", "old"}});
    const Entity base5 = entity_at(5, "base-created", json{{"title", "old"}});

    EXPECT_EQ(payload::write_text(change_from_entity(entity, base0)),
              R"({"id":"e","kind":"task","expectedVersion":null,"data":{"title":"new"},)"
              R"("deleted":false,"createdAt":"base-created","baseData":{"title":"old"}})");
    EXPECT_EQ(change_from_entity(entity, base5).expected_version, 5);
    // Without a base: no base data, written with a null expected version.
    EXPECT_EQ(payload::write_text(change_from_entity(entity, std::nullopt)),
              R"({"id":"e","kind":"task","expectedVersion":null,"data":{"title":"new"},)"
              R"("deleted":false,"createdAt":"entity-created"})");
}

class BlockedOperations : public entity_workspace_test::EntityWorkspace {
  protected:
    void SetUp() override {
        EntityWorkspace::SetUp();
        task_row(kTaskE);
        pending("op", payload_of(kTaskE), "NULL", 1, "m");
        pending("other", payload_of(kTaskE), "NULL", 0, "n");
    }
    static std::string payload_of(const std::string& id) {
        return std::string(R"({"operationId":"x","deviceId":"d","changes":[{"id":")") + id +
               R"(","kind":"task","data":{},"deleted":false,"createdAt":"c"}]})";
    }
    void pending(const std::string& id, const std::string& payload, const std::string& remote,
                 int blocked, const std::string& message) {
        sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked,remote,message) "
            "VALUES('" +
            id + "','" + payload + "'," + std::to_string(blocked) + "," + remote + ",'" +
            message + "')");
    }
    StoreResult<json> list() {
        return on_connection(
            [](Connection& connection) { return list_blocked_entity_operations(connection); });
    }
    json exported_e() {
        return on_connection([](Connection& connection) {
            return payload::to_value(export_lan_entities(connection)->at(kTaskE));
        });
    }
};

TEST_F(BlockedOperations, ListsBlockedRowsWithAStableToken) {
    auto first = list();
    ASSERT_TRUE(first.has_value()) << first.error().text();
    ASSERT_EQ(first->size(), 1u);
    const json& record = (*first)[0];
    const json local = json::array({exported_e()});
    EXPECT_EQ(compact_json(record), compact_json(json{{"local", local},
                                                      {"message", "m"},
                                                      {"operationId", "op"},
                                                      {"remote", json::array()},
                                                      {"token", record["token"]}}));
    const std::string token = record["token"];
    EXPECT_EQ(token, compact_json(json{{"local", local}, {"remote", json::array()}}));
    EXPECT_EQ(token.rfind(R"({"local":[{"createdAt":)", 0), 0u);
    EXPECT_EQ((*list())[0]["token"], token);

    sql(std::string("UPDATE tasks SET title='edited' WHERE id='") + kTaskE + "'");
    EXPECT_NE((*list())[0]["token"], token);
}

TEST_F(BlockedOperations, RemoteCopiesAreListedAsStored) {
    const std::string remote_entity =
        std::string(R"({"id":")") + kRemoteR +
        R"(","kind":"task","version":4,"data":{"z":1,"a":2},"deleted":true,)"
        R"("createdAt":"c","updatedAt":"u"})";
    sql("DELETE FROM lan_entity_pending");
    pending("op", payload_of(kTaskE), "'[" + remote_entity + "]'", 1, "m");
    auto listed = list();
    ASSERT_TRUE(listed.has_value()) << listed.error().text();
    const json& record = (*listed)[0];
    ASSERT_EQ(record["local"].size(), 1u);
    EXPECT_EQ(record["local"][0]["id"], kTaskE);
    EXPECT_EQ(compact_json(record["remote"]),
              std::string(R"([{"createdAt":"c","data":{"a":2,"z":1},"deleted":true,"id":")") +
                  kRemoteR + R"(","kind":"task","updatedAt":"u","version":4}])");
}

TEST_F(BlockedOperations, UnreadableRowFailsTheWholeList) {
    pending("bad", "{", "NULL", 1, "");
    auto broken = list();
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().text(), payload::decode_text<SyncCommand>("{").error());

    sql("UPDATE lan_entity_pending SET payload='" + payload_of(kTaskE) +
        "',remote='[1]' WHERE operation_id='bad'");
    auto bad_remote = list();
    ASSERT_FALSE(bad_remote.has_value());
    EXPECT_EQ(bad_remote.error().text(), payload::decode_text<std::vector<Entity>>("[1]").error());
}

TEST_F(BlockedOperations, NoBlockedRowGivesAnEmptyList) {
    sql("UPDATE lan_entity_pending SET blocked=0");
    auto listed = list();
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(compact_json(*listed), "[]");
}

}  // namespace
