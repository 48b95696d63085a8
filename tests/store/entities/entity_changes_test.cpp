/*
 * Checks how a change is built from an entity and an optional base, and how blocked pending
 * operations are listed and polled. The list tests seed SQLite tables with raw SQL, read the
 * result through the fixture's connection and compare compact JSON text, so key order and every
 * value count. Expected local copies come from the whole-workspace export, which serves as the
 * reference for the narrower list. Two tests also count the rows SQLite steps through, to tell a
 * cheap read from a full one that gives the same text.
 */
#include "store/entities/entity_changes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "payload/payload.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_workspace_fixture.h"
#include "store/json_values.h"

namespace {

using entity_workspace_test::kTaskE;
using nlohmann::json;

constexpr const char* kRemoteR = "22222222-2222-4222-8222-000000000002";

// Id, kind and update time are fixed, so entities built here differ only in version, creation time
// and data.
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
    // The entity's own version 7 must not show up in any change: the expected version comes from
    // the base, where 0 is written as null and 5 stays 5. The creation time also comes from the
    // base, and from the entity only when there is no base.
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

// Starts each test with two operations on the same task, one blocked and one not, so a list that
// ignored the blocked flag would have two records instead of one.
class BlockedOperations : public entity_workspace_test::EntityWorkspace {
  protected:
    void SetUp() override {
        EntityWorkspace::SetUp();
        task_row(kTaskE);
        pending("op", payload_of(kTaskE), "NULL", 1, "m");
        pending("other", payload_of(kTaskE), "NULL", 0, "n");
    }
    // The operation id inside the payload is "x" while the rows use ids such as "op"; the lists
    // expect "op", so the id must come from the column.
    static std::string payload_of(const std::string& id) {
        return std::string(R"({"operationId":"x","deviceId":"d","changes":[{"id":")") + id +
               R"(","kind":"task","data":{},"deleted":false,"createdAt":"c"}]})";
    }
    // `remote` is spliced in as a bare SQL expression, so callers pass NULL or a literal with its
    // own quotes. The other texts are quoted here without escaping and must not contain an
    // apostrophe.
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
    // The token is copied from the record itself, so this comparison can't fail on its value; the
    // checks below pin it. A NULL remote column is listed as an empty array.
    EXPECT_EQ(compact_json(record), compact_json(json{{"local", local},
                                                      {"message", "m"},
                                                      {"operationId", "op"},
                                                      {"remote", json::array()},
                                                      {"token", record["token"]}}));
    const std::string token = record["token"];
    EXPECT_EQ(token, compact_json(json{{"local", local}, {"remote", json::array()}}));
    // `rfind` with position 0 is a prefix test: keys are in sorted order, with "createdAt" leading
    // the entity.
    EXPECT_EQ(token.rfind(R"({"local":[{"createdAt":)", 0), 0u);
    EXPECT_EQ((*list())[0]["token"], token);

    // The token is the text of both sides, so an edit to the task changes it although the pending
    // row stays the same.
    sql(std::string("UPDATE tasks SET title='edited' WHERE id='") + kTaskE + "'");
    EXPECT_NE((*list())[0]["token"], token);
}

TEST_F(BlockedOperations, RemoteCopiesAreListedAsStored) {
    // Keys are stored unsorted here ("z" before "a") and expected sorted below, while version 4
    // and the deleted flag must come through unchanged.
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
    // The valid "op" row from the set-up is still there, so this shows that one bad row yields an
    // error and not a shorter list.
    pending("bad", "{", "NULL", 1, "");
    auto broken = list();
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().text(), payload::decode_text<SyncCommand>("{").error());

    // The payload is repaired so that only the remote column can fail now: `[1]` is valid JSON,
    // but its element is not an entity.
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

// Counts the rows the statements of a connection answer from the workspace's tables while it
// lives (the schema reads, the same for every export, are left out).
class RowCount {
  public:
    // SQLite keeps `this` as the callback's context, so the counter must stay at one address while
    // it lives. A connection holds a single trace callback: a second counter would replace the
    // first, and the destructor of either removes whichever is registered.
    explicit RowCount(sqlite3* connection) : connection_(connection) {
        sqlite3_trace_v2(connection_, SQLITE_TRACE_ROW, &RowCount::count, this);
    }
    explicit RowCount(Connection& connection) : RowCount(connection.raw()) {}
    ~RowCount() { sqlite3_trace_v2(connection_, 0, nullptr, nullptr); }
    std::size_t rows() const { return rows_; }

  private:
    // For a row event the third argument is the prepared statement, and the callback runs once for
    // each row it returns.
    static int count(unsigned, void* self, void* statement, void*) {
        const std::string_view sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (sql.find("table_info") == std::string_view::npos) ++static_cast<RowCount*>(self)->rows_;
        return 0;
    }
    sqlite3* connection_;
    std::size_t rows_ = 0;
};

// A workspace of 20,000 tasks, each with a plan item and a mirror row, and one blocked operation
// on one of them: the list is the one the whole export gives, and reading it steps a few rows,
// not the workspace.
TEST_F(BlockedOperations, ExportsOnlyTheEntitiesTheBlockedOperationsName) {
    sql("DELETE FROM lan_entity_pending");
    // The number is padded to twelve digits, so i = 12345 gives the id ending in 000000012345 that
    // `named` uses below.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20000) "
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) "
        "SELECT printf('33333333-3333-4333-8333-%012d',i),'o','任务 '||i,'todo','temporary',"
        "'2024-05-01T00:00:00Z',1 FROM n");
    sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at) "
        "SELECT printf('44444444-4444-4444-8444-%012d',rowid),'o',id,'2024-05-02','UTC',"
        "created_at FROM tasks");
    // Mirror rows differ from their tasks in version and title, so the two sources can't be
    // mistaken for each other.
    sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) "
        "SELECT id,'task',3,'{\"title\":\"old\"}',0,created_at,'2024-05-01T00:00:00Z' "
        "FROM tasks");
    const std::string named = "33333333-3333-4333-8333-000000012345";
    pending("op", payload_of(named), "NULL", 1, "m");

    on_connection([&](Connection& connection) {
        // Held in an optional so that counting can end before `counted` registers on the same
        // connection; a later reset would remove the new counter's callback.
        std::optional<RowCount> whole_count(connection);
        auto whole = export_lan_entities(connection);
        ASSERT_TRUE(whole.has_value()) << whole.error().text();
        ASSERT_GE(whole->size(), 20000u);
        // The three filled tables hold over 60,000 rows together, so this bound proves that the
        // counter sees a full read.
        EXPECT_GT(whole_count->rows(), 40000u);
        whole_count.reset();
        const json local = json::array({payload::to_value(whole->at(named))});
        const json expected = json::array({json{
            {"local", local},
            {"message", "m"},
            {"operationId", "op"},
            {"remote", json::array()},
            {"token", compact_json(json{{"local", local}, {"remote", json::array()}})}}});

        RowCount counted(connection);
        auto listed = list_blocked_entity_operations(connection);
        ASSERT_TRUE(listed.has_value()) << listed.error().text();
        EXPECT_EQ(compact_json(*listed), compact_json(expected));
        // The task, its plan item's date, its mirror row, the settings row: a handful.
        EXPECT_LT(counted.rows(), 10u);
    });
}

// The poll answers its last list again while nothing was committed, and builds it again after a
// commit on its own connection or on another one.
TEST_F(BlockedOperations, PollBuildsTheListAgainOnlyAfterAWrite) {
    OpenDatabase open{.pool = database_, .owner_id = "o", .device_id = "d"};
    auto listed_now = [&] {
        return compact_json(*list());
    };
    // A failed read becomes an empty string, which can't equal a list, since even an empty one is
    // "[]".
    auto poll = [&] {
        auto read = read_entity_conflicts(open);
        EXPECT_TRUE(read.has_value()) << read.error().text();
        return read.value_or("");
    };
    sqlite3* raw = on_connection([](Connection& connection) { return connection.raw(); });

    const std::string first = poll();
    EXPECT_EQ(first, listed_now());
    {
        // Only the poll may run in this scope, as building the comparison list would add its own
        // rows. A count of exactly 1 also shows that the poll used this connection; on another one
        // it would stay 0.
        RowCount counted(raw);
        EXPECT_EQ(poll(), first);
        EXPECT_EQ(counted.rows(), 1u) << "only the blocked row is read again";
    }

    sql(std::string("UPDATE tasks SET title='edited here' WHERE id='") + kTaskE + "'");
    const std::string after_own = poll();
    EXPECT_NE(after_own, first);
    EXPECT_EQ(after_own, listed_now());

    // A commit from a second connection doesn't move the first one's own change counters, so
    // noticing it takes a different check from the edit above.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "workspace.db").c_str(), &other), SQLITE_OK);
    const std::string update =
        std::string("UPDATE tasks SET title='edited elsewhere' WHERE id='") + kTaskE + "'";
    EXPECT_EQ(sqlite3_exec(other, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const std::string after_other = poll();
    EXPECT_NE(after_other, after_own);
    EXPECT_EQ(after_other, listed_now());
    EXPECT_NE(after_other.find("edited elsewhere"), std::string::npos);

    sql("UPDATE lan_entity_pending SET blocked=0");
    EXPECT_EQ(poll(), "[]");
    // Only "op" is blocked again, because "other" would add a second record. Task and payload are
    // unchanged, so the text must match the earlier list exactly.
    sql("UPDATE lan_entity_pending SET blocked=1 WHERE operation_id='op'");
    EXPECT_EQ(poll(), after_other);
}

}  // namespace
