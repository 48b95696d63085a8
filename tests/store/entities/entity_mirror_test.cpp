/*
 * Exercises the code that validates entities, stores them in the lan_entities table, loads them
 * back and writes them as JSON text. Cases start from one valid record and change only what they
 * are about, so a differing result points at that change. Tests on plain values need no database,
 * while the fixture tests work on a file in a temporary directory. Writes are checked through raw
 * SQL and loads through rows inserted by raw SQL, so neither side vouches for the other. The last
 * test checks the table catalogue against the tables of that database.
 */
#include "store/entities/entity_mirror.h"

#include <gtest/gtest.h>

#include <set>

#include "payload/payload.h"
#include "store/entity_identity/native_tables.h"
#include "store/json_values.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;
using store_test::dump_rows;
using store_test::exec;
using store_test::query_text;

// The validation cases rewrite this same UUID in its other spellings, so only the notation differs
// between them.
constexpr const char* kId = "6ba7b811-9dad-11d1-80b4-00c04fd430c8";

// Valid as it stands, which the "base" case proves. The deleted flag keeps its default, and the
// stored row of an unchanged copy shows it as 0.
Entity base_entity() {
    Entity entity;
    entity.id = kId;
    entity.kind = "task";
    entity.version = 1;
    entity.data = json::object();
    entity.created_at = "2024-05-01T08:00:00Z";
    entity.updated_at = "2024-05-01T08:00:00Z";
    return entity;
}

// Folds success and failure into one string, so that a table of cases needs a single expected
// column.
std::string check_text(const Entity& entity) {
    auto checked = validate_entity_record(entity);
    return checked ? "passes" : checked.error().text();
}

// Gives each test its own database file, opened through the same kind of Database object that
// hands out connections to the functions under test.
class EntityMirror : public ::testing::Test {
  protected:
    // The file has to be created at schema version 25 before it is opened, since both calls work
    // on the same path.
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", 25);
        database_ = store_test::open_database(dir_ / "workspace.db");
    }
    // Runs the job on a connection held only for this call, so a job must return values and not
    // references into the connection. The check uses EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    template <class Job>
    auto on_connection(Job&& job) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        return job(*connection);
    }
    // Declared before the database on purpose: members are destroyed in reverse order, so this
    // fixture lets go of the database before the directory object is destroyed.
    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

// Three refusal texts are told apart: a bad id, a bad record and an unknown native table. The
// cases with two faults fix the order in which they are reported.
TEST(EntityCheck, EachChangeDecidesItsText) {
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Entity&);
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"base", [](Entity&) {}, "passes"},
        {"bare hex", [](Entity& e) { e.id = "6ba7b8119dad11d180b400c04fd430c8"; }, "passes"},
        {"braces", [](Entity& e) { e.id = "{6ba7b811-9dad-11d1-80b4-00c04fd430c8}"; }, "passes"},
        {"urn", [](Entity& e) { e.id = "urn:uuid:6ba7b811-9dad-11d1-80b4-00c04fd430c8"; },
         "passes"},
        {"upper", [](Entity& e) { e.id = "6BA7B811-9DAD-11D1-80B4-00C04FD430C8"; }, "passes"},
        {"35 chars", [](Entity& e) { e.id = "6ba7b811-9dad-11d1-80b4-00c04fd430c"; },
         "无效同步实体标识"},
        {"empty id", [](Entity& e) { e.id = ""; }, "无效同步实体标识"},
        {"id first",
         [](Entity& e) {
             // Both the id and the version are wrong here, and the id's text must win.
             e.id = "x";
             e.version = 0;
         },
         "无效同步实体标识"},
        {"version 0", [](Entity& e) { e.version = 0; }, "无效同步实体"},
        {"version -1", [](Entity& e) { e.version = -1; }, "无效同步实体"},
        {"data array", [](Entity& e) { e.data = json::array(); }, "无效同步实体"},
        {"data null", [](Entity& e) { e.data = nullptr; }, "无效同步实体"},
        {"date alone", [](Entity& e) { e.created_at = "2024-05-01"; }, "无效同步实体"},
        {"blank and offset", [](Entity& e) { e.created_at = "2024-05-01 08:00:00+08:00"; },
         "passes"},
        {"lower t, fraction", [](Entity& e) { e.created_at = "2024-05-01t08:00:00.5Z"; }, "passes"},
        {"no seconds", [](Entity& e) { e.updated_at = "2024-05-01T08:00Z"; }, "无效同步实体"},
        {"own-kind table",
         [](Entity& e) {
             // The table tasks is refused under desktop_row, whereas labels and habit_events pass
             // below with the same shape of data.
             e.kind = "desktop_row";
             e.data = json::parse(R"({"table":"tasks","row":{}})");
         },
         "未知原生数据表"},
        {"no table",
         [](Entity& e) {
             e.kind = "desktop_row";
             e.data = json::parse(R"({"row":{}})");
         },
         "未知原生数据表"},
        {"table number",
         [](Entity& e) {
             // A table that is not a string gets the same text as a missing one, so reading it
             // must not throw on the wrong JSON type.
             e.kind = "desktop_row";
             e.data = json::parse(R"({"table":5,"row":{}})");
         },
         "未知原生数据表"},
        {"invalid before table",
         [](Entity& e) {
             // Version 0 is reported although the table is wrong too, so the table is looked at
             // only once the general checks have passed.
             e.kind = "desktop_row";
             e.version = 0;
             e.data = json::parse(R"({"table":"tasks","row":{}})");
         },
         "无效同步实体"},
        {"labels",
         [](Entity& e) {
             e.kind = "desktop_row";
             e.data = json::parse(R"({"table":"labels","row":{}})");
         },
         "passes"},
        {"habit_events",
         [](Entity& e) {
             e.kind = "desktop_row";
             e.data = json::parse(R"({"table":"habit_events","row":{}})");
         },
         "passes"},
        {"focus",
         [](Entity& e) {
             e.kind = "focus";
             e.data = json::parse(R"({"x":1})");
         },
         "passes"},
        {"anything",
         [](Entity& e) {
             // An unfamiliar kind passes, so the check does not hold kinds to a fixed list. Only
             // desktop_row has its data looked into in these cases.
             e.kind = "anything";
             e.data = json::parse(R"({"x":1})");
         },
         "passes"},
    };
    for (const auto& c : cases) {
        // Every case gets a new entity, so a change cannot leak into the next one.
        auto entity = base_entity();
        c.change(entity);
        EXPECT_EQ(check_text(entity), c.expected) << c.label;
    }
}

// An upsert over an existing row replaces the entity's own columns but must leave native_table,
// native_key and local_data as they were. Losing them would cut the row's tie to its native
// record.
TEST_F(EntityMirror, UpsertReplacesContentAndKeepsBookkeeping) {
    ASSERT_EQ(exec(*database_,
                   std::string("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,"
                               "updated_at,native_table,native_key,local_data) VALUES('") +
                       kId + "','task',5,'{}',0,'a','b','labels','{\"id\":\"x\"}','{}')"),
              "");
    auto entity = base_entity();
    // Lower than the stored 5 and still written as 3: the upsert does not compare versions, so a
    // caller that cares must do so first.
    entity.version = 3;
    entity.kind = "habit";
    entity.deleted = true;
    // The keys are out of order at both levels. The stored text has them sorted, because
    // nlohmann's default object is an ordered map.
    entity.data = json::parse(R"({"b":1,"a":{"d":1,"c":2}})");
    entity.created_at = "2024-05-01T08:00:00Z";
    // The offset must come back as written; timestamps are not converted to UTC on the way in.
    entity.updated_at = "2024-05-02T09:00:00+08:00";
    auto fresh = base_entity();
    fresh.id = "00000000-0000-4000-8000-000000000001";
    // The stored text must remain 1.0, since writing it as 1 would turn a float into an integer on
    // the next read.
    fresh.data = json::parse(R"({"n":1.0})");
    on_connection([&](Connection& c) {
        EXPECT_TRUE(upsert_lan_entity(c, entity).has_value());
        EXPECT_TRUE(upsert_lan_entity(c, fresh).has_value());
        return 0;
    });
    // The new id starts with 0 and sorts before the 6 of the old one. Its three bookkeeping
    // columns are NULL, as the upsert does not fill them.
    EXPECT_EQ(
        store_test::row_values(
            *database_,
            "SELECT id,kind,version,data,deleted,created_at,updated_at,native_table,"
            "native_key,local_data FROM lan_entities ORDER BY id"),
        (std::vector<std::string>{
            "00000000-0000-4000-8000-000000000001|task|1|{\"n\":1.0}|0|"
            "2024-05-01T08:00:00Z|2024-05-01T08:00:00Z|NULL|NULL|NULL",
            std::string(kId) + "|habit|3|{\"a\":{\"c\":2,\"d\":1},\"b\":1}|1|2024-05-01T08:00:00Z|"
                               "2024-05-02T09:00:00+08:00|labels|{\"id\":\"x\"}|{}",
        }));

    const std::string before = dump_rows(*database_, "SELECT * FROM lan_entities ORDER BY id");
    auto refused = base_entity();
    // The id already exists, so a write made before validation would show up as a changed row in
    // the dump.
    refused.version = 0;
    auto result = on_connection([&](Connection& c) { return upsert_lan_entity(c, refused); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "无效同步实体");
    EXPECT_EQ(dump_rows(*database_, "SELECT * FROM lan_entities ORDER BY id"), before);
}

// The byte 0xff never occurs in valid UTF-8, and nlohmann's dump throws on it by default. The
// writer has to replace it with U+FFFD, the bytes ef bf bd, instead of failing the upsert.
TEST_F(EntityMirror, IllFormedTextInDataIsStoredReplaced) {
    auto entity = base_entity();
    entity.data = json::object({{"s", std::string("a\xff")}});
    auto stored = on_connection([&](Connection& c) { return upsert_lan_entity(c, entity); });
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    EXPECT_EQ(query_text(*database_, "SELECT data FROM lan_entities"), "{\"s\":\"a\xef\xbf\xbd\"}");
}

// An empty list has no version at all, while a list without a usable integer gives 0. A lone -5
// stays -5, so 0 is not a lower bound. The value 9223372036854775808 is one past the int64 range
// and counts as 0 instead of wrapping to a negative number.
TEST(EntityVersion, HighestIntegerVersion) {
    struct Case {
        const char* rows;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"[]", std::nullopt},
        {R"([{"version":3},{"version":7}])", 7},
        {R"([{"version":2.0},"x",{"v":1}])", 0},
        {R"([{"version":-5}])", -5},
        {R"([{"version":9223372036854775808}])", 0},
        {R"([{"version":9223372036854775807},{"version":-1}])", INT64_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entity_version(json::parse(c.rows).get<std::vector<json>>()), c.expected)
            << c.rows;
    }
}

// The rows are inserted directly with ids, dates and data that validation would refuse, which
// shows that loading does not validate.
TEST_F(EntityMirror, LoadsEveryRowAndTheKeptLocalForms) {
    ASSERT_EQ(exec(*database_,
                   "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
                   "local_data) VALUES"
                   "('b','task',0,'{\"x\":1}',0,'c1','u1','{\"kind\":\"task\"}'),"
                   "('a','habit',4,'{}',7,'c2','u2',NULL),"
                   "('C','focus',2,'[]',0,'c3','u3','[1]')"),
              "");
    auto entities = on_connection([](Connection& c) { return load_lan_entities(c); });
    ASSERT_TRUE(entities.has_value()) << entities.error().text();
    std::vector<std::string> lines;
    // The order is by bytes, so C comes before a and b. The deleted value 7 loads as true, as does
    // any other non-zero number a flag test would accept.
    for (const auto& [id, entity] : *entities)
        lines.push_back(id + ":" + payload::write_text(entity));
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"(C:{"id":"C","kind":"focus","version":2,"data":[],"deleted":false,"createdAt":"c3","updatedAt":"u3"})",
            R"(a:{"id":"a","kind":"habit","version":4,"data":{},"deleted":true,"createdAt":"c2","updatedAt":"u2"})",
            R"(b:{"id":"b","kind":"task","version":0,"data":{"x":1},"deleted":false,"createdAt":"c1","updatedAt":"u1"})",
        }));

    // Row a has NULL in local_data and is left out of the result; it does not appear as a null
    // value.
    auto local = on_connection([](Connection& c) { return load_entity_local_data(c); });
    ASSERT_TRUE(local.has_value()) << local.error().text();
    std::vector<std::string> forms;
    for (const auto& [id, value] : *local) forms.push_back(id + ":" + compact_json(value));
    EXPECT_EQ(forms, (std::vector<std::string>{"C:[1]", R"(b:{"kind":"task"})"}));

    // One unreadable local form fails the whole load. The error must be the JSON reader's own
    // text, so the expected value is taken from that reader and not spelled out.
    ASSERT_EQ(exec(*database_, "UPDATE lan_entities SET local_data='{\"a\":' WHERE id='a'"), "");
    auto broken = on_connection([](Connection& c) { return load_entity_local_data(c); });
    ASSERT_FALSE(broken.has_value());
    auto reader = payload::parse_json_text("{\"a\":");
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(broken.error().text(), reader.error());
}

// Writing the entity directly keeps the declared member order, while going through a JSON value
// sorts the members by name. The local form holds only data, deleted and kind, so a new version or
// timestamp alone does not alter it.
TEST(EntityWriters, DeclaredOrderKeyOrderAndLocalForm) {
    Entity entity;
    entity.id = "e";
    entity.kind = "task";
    entity.version = 1;
    entity.data = json::parse(R"({"b":1,"a":2})");
    entity.created_at = "c";
    entity.updated_at = "u";
    EXPECT_EQ(
        payload::write_text(entity),
        R"({"id":"e","kind":"task","version":1,"data":{"a":2,"b":1},"deleted":false,"createdAt":"c","updatedAt":"u"})");
    EXPECT_EQ(
        compact_json(payload::to_value(entity)),
        R"({"createdAt":"c","data":{"a":2,"b":1},"deleted":false,"id":"e","kind":"task","updatedAt":"u","version":1})");
    EXPECT_EQ(compact_json(entity_record_json(entity)),
              R"({"data":{"a":2,"b":1},"deleted":false,"kind":"task"})");
    // The local form's text written straight from the entity is that form's compact text.
    for (const char* data : {R"({"b":1,"a":2})", R"({"t":"\"é\u0001","n":[1.0,-2,null]})", "[]"}) {
        entity.data = json::parse(data);
        for (bool deleted : {false, true}) {
            entity.deleted = deleted;
            // The kind with a quote and a line break makes sure that the kind is escaped too, not
            // just the data.
            entity.kind = deleted ? "desktop_row" : "k\"\n";
            EXPECT_EQ(entity_record_text(entity), compact_json(entity_record_json(entity))) << data;
        }
    }
}

// A run's data texts are taken for its own entities only, and every text built on them is the
// one written from the entity itself.
TEST_F(EntityMirror, RunDataTextsGiveTheTextsOfTheEntities) {
    // Three copies of one record. The second and third get their own ids below, because equal ids
    // would collapse into one row when they are upserted.
    std::vector<Entity> run(3, base_entity());
    run[0].data = json::parse(R"({"b":1,"a":{"d":[1.5,-2,null],"c":"\"é\u0001"}})");
    run[1].id = "00000000-0000-4000-8000-000000000002";
    run[1].kind = "k\"\n";
    run[1].version = INT64_MAX;
    run[1].deleted = true;
    // Covers what a reused text could easily get differently: an ill-formed byte, a large float
    // and a boolean.
    run[1].data = json::object({{"s", std::string("a\xff")}, {"f", 1e20}, {"t", true}});
    run[2].id = "00000000-0000-4000-8000-000000000003";
    run[2].created_at = "2024-05-01T08:00:00+08:00";
    // Built after the last change to the run, since the texts are compared with the data as it
    // stands now.
    const EntityDataTexts texts(run);
    // Equal to run[0] in every member but a different object, and the lookup must not find it.
    // Texts therefore belong to the entity objects themselves, so iterate the run by reference; a
    // copied entity would miss its text.
    const Entity outside = run[0];
    EXPECT_EQ(texts.of(outside), nullptr);
    // Without a prepared text the writer falls back to the entity's own data, so passing the texts
    // is never wrong for an outsider.
    EXPECT_EQ(entity_text(outside, &texts), payload::write_text(outside));
    for (const Entity& entity : run) {
        ASSERT_NE(texts.of(entity), nullptr);
        EXPECT_EQ(*texts.of(entity), compact_json(entity.data));
        EXPECT_EQ(entity_text(entity, &texts), payload::write_text(entity));
    }
    const std::string select = "SELECT * FROM lan_entities ORDER BY id";
    on_connection([&](Connection& c) {
        for (const Entity& entity : run) EXPECT_TRUE(upsert_lan_entity(c, entity).has_value());
        return 0;
    });
    const std::string written = dump_rows(*database_, select);
    // Emptying the table makes the second pass insert again, so both dumps come from the same kind
    // of write.
    ASSERT_EQ(exec(*database_, "DELETE FROM lan_entities"), "");
    on_connection([&](Connection& c) {
        for (const Entity& entity : run)
            EXPECT_TRUE(upsert_lan_entity(c, entity, &texts).has_value());
        return 0;
    });
    EXPECT_EQ(dump_rows(*database_, select), written);
}

// The 34 entries are 9 with a kind of their own and 25 that share desktop_row. Adding a table
// means changing these counts along with the catalogue.
TEST_F(EntityMirror, CatalogueListsSchemaTablesInExportOrder) {
    ASSERT_EQ(kNativeTables.size(), 34u);
    EXPECT_EQ(kNativeTables.front().table, "captures");
    EXPECT_EQ(kNativeTables.front().kind, "capture");
    EXPECT_EQ(kNativeTables.back().table, "habit_events");
    EXPECT_EQ(kNativeTables.back().kind, "desktop_row");
    const auto schema_rows =
        store_test::row_values(*database_, "SELECT name FROM sqlite_master WHERE type='table'");
    // Taken from the opened database, so a catalogue entry whose table does not exist is caught.
    const std::set<std::string> schema(schema_rows.begin(), schema_rows.end());
    const std::set<std::string_view> record_family = {"record", "review", "decision", "strategy"};
    // Collects the distinct names; reaching 34 again proves that no table is listed twice.
    std::set<std::string_view> names;
    int generic = 0;
    for (const auto& entry : kNativeTables) {
        names.insert(entry.table);
        if (entry.kind == kDesktopRowKind) ++generic;
        EXPECT_TRUE(schema.count(std::string(entry.table))) << entry.table;
        // Checks both directions at once: the records entry must carry one of the four kinds, and
        // no other table may carry any of them.
        EXPECT_EQ(record_family.count(entry.kind) == 1, entry.table == "records") << entry.table;
    }
    EXPECT_EQ(names.size(), 34u);
    EXPECT_EQ(generic, 25);
    // The nine table kinds come first.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NE(kNativeTables[i].kind, kDesktopRowKind);
}

}  // namespace
