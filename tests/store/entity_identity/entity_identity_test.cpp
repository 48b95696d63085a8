#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <limits>
#include <map>

#include "payload/payload.h"
#include "store/entities/entity_mirror.h"
#include "store/entity_identity/entity_ids.h"
#include "store/entity_identity/json_fields.h"
#include "store/entity_identity/native_keys.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/record_uuid.h"
#include "store/entity_identity/row_matches.h"
#include "store/json_values.h"
#include "store/recurrence/recurrence_model.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;
using store_test::exec;
using store_test::query_text;

constexpr const char* kOwner = "owner-1";
constexpr const char* kX = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kOther = "aaaaaaaa-0000-4000-8000-000000000002";

// A version-5 id worked out here from its parts: SHA-1 over the URL name space bytes and the
// name, the version and variant bits set, the first 16 bytes written out in groups.
std::string reference_uuid_v5(const std::string& name) {
    const unsigned char space[16] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                     0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    std::string input(reinterpret_cast<const char*>(space), sizeof space);
    input += name;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    std::string text;
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    return text;
}

TEST(RecordUuid, HashedTextsAndIdsOfEveryPrefix) {
    const std::string t1 = "11111111-1111-1111-1111-111111111111";
    const std::string l5 = "55555555-5555-5555-5555-555555555555";
    struct Case {
        const char* prefix;
        json value;
        const char* text;  // "" where the id alone is checked
        const char* id;
    };
    const std::vector<Case> cases = {
        {"workspace_settings", json::object(), "tavrin:workspace_settings:{}",
         "6282de99-9191-55bf-9cc9-821c7fc303ff"},
        {"plan", "2024-05-01", "tavrin:plan:\"2024-05-01\"",
         "b7393832-f52d-529d-addc-c373ee7843e0"},
        {"habit_check", json::array({"22222222-2222-2222-2222-222222222222", "2024-05-01"}),
         "tavrin:habit_check:[\"22222222-2222-2222-2222-222222222222\",\"2024-05-01\"]",
         "2bcb6277-cc4b-58aa-b13d-644b24e2c9f6"},
        {"label", "Work", "tavrin:label:\"Work\"", "aa245c8c-119f-573a-96cd-df26a233aa1d"},
        {"label", "a\"b\\c", "tavrin:label:\"a\\\"b\\\\c\"",
         "ed1a08b1-b92c-57b9-b4f4-603b633aae07"},
        {"label", "工作", "tavrin:label:\"工作\"", "12c98e73-608a-5297-bcc1-866d054375f9"},
        {"label", "a/b", "tavrin:label:\"a/b\"", ""},
        {"completion", json::array({t1, 3}),
         "tavrin:completion:[\"11111111-1111-1111-1111-111111111111\",3]",
         "7f4584a1-4804-57b9-88cb-da078837e416"},
        {"completion", json::array({t1, "3"}), "", "2eeaa4b8-bebd-5bb6-91ac-fc44eb25610e"},
        {"mobile_plan", json::array({t1, "2024-05-01"}), "",
         "25e6092e-fa6a-5d71-a60d-4c3e625a15d9"},
        {"task_labels", json{{"task_id", t1}, {"label_id", l5}},
         "tavrin:task_labels:{\"label_id\":\"55555555-5555-5555-5555-555555555555\","
         "\"task_id\":\"11111111-1111-1111-1111-111111111111\"}",
         "c732e0c6-dd9d-5124-ba64-170de1ee0e4c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(record_name_text(c.prefix, c.value));
        if (*c.text) {
            EXPECT_EQ(record_name_text(c.prefix, c.value), c.text);
        }
        std::string id = derive_record_uuid(c.prefix, c.value);
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id, reference_uuid_v5(record_name_text(c.prefix, c.value)));
        if (*c.id) {
            EXPECT_EQ(id, c.id);
        }
    }
    // The occurrence ids use the same maker with a plain text.
    EXPECT_EQ(occurrence_task_id(t1, "2024-05-01"), "b9e3b22b-6cee-5188-adfa-c6809937ef13");
    EXPECT_EQ(occurrence_task_id(t1, "2024-05-01"),
              reference_uuid_v5("tavrin:occurrence:" + t1 + ":2024-05-01"));
}

TEST(JsonFields, ReadersGiveDefaultsForMissingAndMistypedMembers) {
    const json big = std::numeric_limits<std::uint64_t>::max() / 2 + 1;  // 2^63
    const std::vector<std::pair<json, std::int64_t>> integers = {{-5, -5}, {5.5, 0}, {"5", 0},
                                                                 {big, 0}, {7, 7},   {nullptr, 0}};
    for (const auto& [value, expected] : integers) {
        EXPECT_EQ(json_i64_field(json{{"n", value}}, "n"), expected) << value.dump();
    }
    EXPECT_EQ(json_i64_field(json::object(), "n"), 0);
    EXPECT_EQ(json_i64_field(json::array({1}), "n"), 0);
    EXPECT_EQ(json_i64_field(json{{"n", std::numeric_limits<std::int64_t>::max()}}, "n"),
              std::numeric_limits<std::int64_t>::max());

    EXPECT_EQ(json_string_field(json{{"s", 5}}, "s"), "");
    EXPECT_EQ(json_string_field(json{{"s", nullptr}}, "s"), "");
    EXPECT_EQ(json_string_field(json::object(), "s"), "");
    EXPECT_EQ(json_string_field(json{{"s", "x"}}, "s"), "x");
}

TEST(JsonFields, CopiersTreatMissingAndNullMembersApart) {
    const json source = json::parse(R"({"a":1,"n":null})");
    const std::vector<MemberPair> pairs = {{"a", "colA"}, {"n", "colN"}, {"m", "colM"}};

    json present = json::parse(R"({"colA":0,"colM":"kept","colN":2})");
    copy_present_json_fields(present, source, pairs);
    EXPECT_EQ(compact_json(present), R"({"colA":1,"colM":"kept","colN":null})");

    // copy_json_fields takes (target member, source member) pairs.
    const std::vector<MemberPair> to_from = {{"A", "a"}, {"N", "n"}, {"M", "m"}};
    json target = json::parse(R"({"M":"old","Z":1})");
    copy_json_fields(target, source, to_from);
    EXPECT_EQ(compact_json(target), R"({"A":1,"M":null,"N":null,"Z":1})");
}

class EntityIdentity : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", 25);
        database_ = store_test::open_database(dir_ / "workspace.db");
        // Rows here stand alone; the references they name are not what is under test.
        ASSERT_EQ(exec(*database_, "PRAGMA foreign_keys=OFF"), "");
    }
    template <class Job>
    auto on_connection(Job&& job) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        return job(*connection);
    }
    void mirror(const std::string& id, const std::string& table, const json& row,
                const char* native_key, int deleted = 0, const std::string& kind = "desktop_row") {
        json data{{"table", table}, {"row", row}};
        std::string sql =
            "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
            "native_table,native_key) VALUES('" +
            id + "','" + kind + "',1,'" + compact_json(data) + "'," + std::to_string(deleted) +
            ",'2024-05-01T00:00:00Z','2024-05-01T00:00:00Z','" + table + "'," +
            (native_key ? "'" + std::string(native_key) + "'" : std::string("NULL")) + ")";
        ASSERT_EQ(exec(*database_, sql), "");
    }
    std::string stored_key(const std::string& id) {
        return query_text(*database_, "SELECT native_key FROM lan_entities WHERE id='" + id + "'");
    }
    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

TEST_F(EntityIdentity, NativeRowsKeepNullsRealsAndRowidOrder) {
    ASSERT_EQ(exec(*database_,
                   "INSERT INTO labels(rowid,id,owner_id,name,version) VALUES"
                   "(2,'b','o','B',2.5),(1,'a','o','A',0);"
                   "INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
                   "schedule_version) VALUES('h','2024-05-01',NULL,'UTC','t',1)"),
              "");
    on_connection([](Connection& c) {
        auto labels = read_native_rows(c, "labels");
        ASSERT_TRUE(labels.has_value()) << labels.error().text();
        EXPECT_EQ(compact_json(json(*labels)),
                  R"([{"id":"a","name":"A","owner_id":"o","version":0},)"
                  R"({"id":"b","name":"B","owner_id":"o","version":2.5}])");
        EXPECT_TRUE((*labels)[1]["version"].is_number_float());

        auto entries = read_native_rows(c, "habit_entries");
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), 1u);
        ASSERT_TRUE((*entries)[0].contains("status"));
        EXPECT_TRUE((*entries)[0]["status"].is_null());

        auto empty = read_native_rows(c, "trash_batches");
        ASSERT_TRUE(empty.has_value());
        EXPECT_TRUE(empty->empty());
    });
}

TEST_F(EntityIdentity, NarrowedReadsFindEveryRowAJsonComparisonFinds) {
    ASSERT_EQ(exec(*database_,
                   "INSERT INTO labels(id,owner_id,name,version) VALUES('b','o','B',2),"
                   "('a','o','A',0.1+0.2),('c','p','B',2),('d','o','7',7)"),
              "");
    auto ids = [&](std::vector<ColumnValue> conditions, ConditionJoin join) {
        auto rows = on_connection([&](Connection& c) {
            return read_native_rows_matching(c, "labels", conditions, join);
        });
        EXPECT_TRUE(rows.has_value()) << rows.error().text();
        std::string found;
        for (const json& row : rows.value_or(std::vector<json>{}))
            found += json_string_field(row, "id");
        return found;
    };
    EXPECT_EQ(ids({{"name", "B"}, {"version", 2}}, ConditionJoin::all), "bc");
    EXPECT_EQ(ids({{"id", "a"}, {"name", "7"}}, ConditionJoin::any), "ad");
    EXPECT_EQ(ids({{"id", nullptr}}, ConditionJoin::all), "");
    // A real reads back with fewer digits than SQLite compares, so the whole table is read; so
    // it is for a column the table lacks and for no condition at all.
    const json read_back = json::parse(R"({"version":0.3})");
    auto rows = on_connection([&](Connection& c) {
        return read_native_rows_matching(c, "labels", std::vector<ColumnValue>{{"version", 0.3}});
    });
    ASSERT_TRUE(rows.has_value());
    auto found = find_row_by_fields(std::move(*rows), read_back);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ((*found)["id"], "a");
    EXPECT_EQ(ids({{"missing", "x"}}, ConditionJoin::all), "bacd");
    EXPECT_EQ(ids({}, ConditionJoin::all), "bacd");
}

TEST_F(EntityIdentity, TableColumnsOfTasksInTableOrder) {
    on_connection([](Connection& c) {
        auto columns = read_table_columns(c, "tasks");
        ASSERT_TRUE(columns.has_value()) << columns.error().text();
        ASSERT_EQ(columns->size(), 34u);
        EXPECT_EQ((*columns)[0].name, "id");
        EXPECT_EQ((*columns)[0].primary_key_position, 1);
        std::map<std::string, std::optional<std::string>> defaults;
        for (const auto& column : *columns) defaults[column.name] = column.default_value;
        EXPECT_EQ(defaults.at("source_capture_id"), "NULL");
        EXPECT_EQ(defaults.at("status"), "'todo'");
        EXPECT_EQ(defaults.at("title"), std::nullopt);
    });
}

TEST_F(EntityIdentity, NamesOutsideTheCatalogueAreRefusedBeforeAnyStatement) {
    const std::vector<std::string> names = {
        "labels') UNION SELECT sql,'',0,NULL,1 FROM sqlite_master --", "lan_entities",
        "local_profile", "", "Labels"};
    on_connection([&](Connection& c) {
        for (const auto& name : names) {
            auto columns = read_table_columns(c, name);
            ASSERT_FALSE(columns.has_value()) << name;
            EXPECT_EQ(columns.error().text(), "未知原生数据表");
            auto rows = read_native_rows(c, name);
            ASSERT_FALSE(rows.has_value()) << name;
            EXPECT_EQ(rows.error().text(), "未知原生数据表");
        }
    });
}

TEST_F(EntityIdentity, NativeKeysLeaveOutTheOwner) {
    const json row = json::parse(
        R"({"owner_id":"o","task_id":"t","label_id":"l","habit_id":"h","local_date":"d",)"
        R"("date":"2024-05-01","id":"i","time_zone":"UTC"})");
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"workspace_settings", "{}"},
        {"review_settings", "{}"},
        {"trash_settings", "{}"},
        {"task_labels", R"({"label_id":"l","task_id":"t"})"},
        {"habit_entries", R"({"habit_id":"h","local_date":"d"})"},
        {"day_notes", R"({"date":"2024-05-01"})"},
        {"labels", R"({"id":"i"})"},
    };
    on_connection([&](Connection& c) {
        for (const auto& [table, expected] : cases) {
            auto columns = read_table_columns(c, table);
            ASSERT_TRUE(columns.has_value()) << table;
            EXPECT_EQ(compact_json(native_key_of_row(*columns, row)), expected) << table;
        }
        auto columns = read_table_columns(c, "labels");
        EXPECT_EQ(compact_json(native_key_of_row(*columns, json::array())), R"({"id":null})");
    });
}

TEST_F(EntityIdentity, FindNativeKeysMatchesLiveKeysByMemberKind) {
    mirror("e3", "labels", json::object(), R"({"id":"b"})");
    mirror("e1", "labels", json::object(), R"({"_initial_version":3,"id":"a"})");
    mirror("e2", "labels", json::object(), R"({"id":1})");
    mirror("e4", "labels", json::object(), R"({"id":"a"})", 1);
    mirror("e5", "labels", json::object(), R"({"id":)");
    mirror("e6", "labels", json::object(), R"([1])");
    mirror("e7", "labels", json::object(), nullptr);
    mirror("e8", "daily_plan_items", json::object(), R"({"id":"a"})");
    on_connection([](Connection& c) {
        auto ids = [&](const char* pattern) {
            auto found = find_native_keys(c, "labels", json::parse(pattern));
            EXPECT_TRUE(found.has_value());
            return compact_json(json(found.value_or(std::vector<std::string>{})));
        };
        EXPECT_EQ(ids("{}"), R"(["e1","e2","e3","e6"])");
        EXPECT_EQ(ids(R"({"id":"a"})"), R"(["e1"])");
        EXPECT_EQ(ids(R"({"id":1})"), R"(["e2"])");
        EXPECT_EQ(ids(R"({"id":1.0})"), "[]");
        EXPECT_EQ(ids(R"({"id":null})"), R"(["e6"])");  // a key that is not an object
        // The index of one read answers as the statement per pattern does.
        auto index = index_native_keys(c, "labels", {"id"});
        ASSERT_TRUE(index.has_value());
        for (const char* pattern : {R"({"id":"a"})", R"({"id":1})", R"({"id":1.0})",
                                    R"({"id":null})", R"({"id":"b"})", R"({"id":"e"})"}) {
            const auto* found = indexed_native_keys(*index, json::parse(pattern));
            EXPECT_EQ(compact_json(json(found ? *found : std::vector<std::string>{})), ids(pattern))
                << pattern;
        }
    });
}

TEST_F(EntityIdentity, IncomingLabelIsTiedToTheLocalLabelOfTheSameName) {
    ASSERT_EQ(exec(*database_,
                   "INSERT INTO labels(id,owner_id,name,version) VALUES"
                   "('L0','someone-else','Work',9),('Y','owner-1','Work',7)"),
              "");
    Entity entity;
    entity.id = kX;
    entity.kind = "desktop_row";
    entity.version = 4;
    entity.data = json{{"table", "labels"}, {"row", {{"id", kX}, {"name", "Work"}}}};
    entity.created_at = entity.updated_at = "2024-05-01T00:00:00Z";

    on_connection([&](Connection& c) {
        auto tie = tie_desktop_row(c, entity.id, entity.version, entity.data, kOwner);
        ASSERT_TRUE(tie.has_value()) << tie.error().text();
        ASSERT_TRUE(upsert_lan_entity(c, entity).has_value());
        ASSERT_TRUE(save_native_tie(c, entity.id, *tie).has_value());
    });
    EXPECT_EQ(query_text(*database_, "SELECT native_table FROM lan_entities"), "labels");
    EXPECT_EQ(stored_key(kX), R"({"_initial_version":4,"id":"Y"})");

    // At the tie's version the local members stay; later the incoming ones win; the id is Y.
    on_connection([&](Connection& c) {
        json row = json{{"id", kX}, {"name", "Arbeit"}};
        ASSERT_TRUE(apply_mapped_local_row(c, kX, 4, "labels", row).has_value());
        EXPECT_EQ(compact_json(row),
                  R"({"id":"Y","name":"Work","owner_id":"owner-1","version":7})");
        row = json{{"id", kX}, {"name", "Arbeit"}};
        ASSERT_TRUE(apply_mapped_local_row(c, kX, 5, "labels", row).has_value());
        EXPECT_EQ(compact_json(row),
                  R"({"id":"Y","name":"Arbeit","owner_id":"owner-1","version":7})");
    });

    // A second pass takes the stored key, even after the local label was renamed away.
    ASSERT_EQ(exec(*database_,
                   "UPDATE labels SET name='Renamed' WHERE id='Y';"
                   "INSERT INTO labels(id,owner_id,name) VALUES('Z','owner-1','Work')"),
              "");
    on_connection([&](Connection& c) {
        entity.version = 6;
        auto tie = tie_desktop_row(c, entity.id, entity.version, entity.data, kOwner);
        ASSERT_TRUE(tie.has_value());
        EXPECT_EQ(compact_json(tie->key), R"({"_initial_version":4,"id":"Y"})");
    });
}

TEST_F(EntityIdentity, TieWithoutNaturalMatchKeepsTheIncomingKey) {
    ASSERT_EQ(
        exec(*database_, "INSERT INTO labels(id,owner_id,name) VALUES('X1','owner-1','Work')"), "");
    on_connection([&](Connection& c) {
        struct Case {
            const char* data;
            const char* key;
        };
        const std::vector<Case> cases = {
            // Same name and same id: tied, but no key member differs.
            {R"({"table":"labels","row":{"id":"X1","name":"Work"}})", R"({"id":"X1"})"},
            {R"({"table":"labels","row":{"id":"N","name":"Home"}})", R"({"id":"N"})"},
            {R"({"table":"task_labels","row":{"task_id":"t","label_id":"l"}})",
             R"({"label_id":"l","task_id":"t"})"},
        };
        for (const auto& k : cases) {
            auto tie = tie_desktop_row(c, kOther, 2, json::parse(k.data), kOwner);
            ASSERT_TRUE(tie.has_value()) << k.data;
            EXPECT_EQ(compact_json(tie->key), k.key) << k.data;
        }
        auto refused =
            tie_desktop_row(c, kOther, 2, json::parse(R"({"table":"lan_entities"})"), kOwner);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().text(), "未知原生数据表");
    });
}

TEST_F(EntityIdentity, MappedPlanItemTakesTheLocalKeyAndMissingColumns) {
    ASSERT_EQ(exec(*database_,
                   "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
                   "created_at,day_rank) VALUES('L1','owner-1','T1','2024-05-01','UTC','c',1)"),
              "");
    mirror(kX, "daily_plan_items", json{{"id", "R1"}}, R"({"id":"L1"})");
    mirror(kOther, "daily_plan_items", json{{"id", "R2"}}, R"({"_initial_version":3,"id":"L1"})");
    on_connection([&](Connection& c) {
        // The members under test: the key, the incoming column and one only the local row has.
        auto convert = [&](const char* id, std::int64_t version) {
            json row = json{{"id", "R1"}, {"day_rank", 3}};
            auto done = apply_mapped_local_row(c, id, version, "daily_plan_items", row);
            EXPECT_TRUE(done.has_value());
            return compact_json(json{
                {"id", row["id"]}, {"day_rank", row["day_rank"]}, {"task_id", row["task_id"]}});
        };
        EXPECT_EQ(convert(kX, 3), R"({"day_rank":3,"id":"L1","task_id":"T1"})");
        EXPECT_EQ(convert(kOther, 3), R"({"day_rank":1,"id":"L1","task_id":"T1"})");
        EXPECT_EQ(convert(kOther, 4), convert(kX, 3));
    });
    // A key of no local row still writes its members; no stored key changes nothing.
    ASSERT_EQ(exec(*database_, "UPDATE lan_entities SET native_key='{\"id\":\"GONE\"}' WHERE id='" +
                                   std::string(kX) + "'"),
              "");
    on_connection([&](Connection& c) {
        json row = json{{"id", "R1"}, {"day_rank", 3}};
        ASSERT_TRUE(apply_mapped_local_row(c, kX, 3, "daily_plan_items", row).has_value());
        EXPECT_EQ(compact_json(row), R"({"day_rank":3,"id":"GONE"})");
        ASSERT_TRUE(apply_mapped_local_row(c, kX, 3, "labels", row).has_value());
        EXPECT_EQ(compact_json(row), R"({"day_rank":3,"id":"GONE"})");
    });
}

TEST_F(EntityIdentity, StoredKeysThatAreNotObjectsFailTheMappingSteps) {
    mirror(kX, "labels", json{{"id", "R9"}}, R"({"id":)");
    mirror(kOther, "labels", json{{"id", "R8"}}, "[1]");
    on_connection([&](Connection& c) {
        json row = json::object();
        auto broken = apply_mapped_local_row(c, kX, 1, "labels", row);
        ASSERT_FALSE(broken.has_value());
        EXPECT_NE(broken.error().text(), "native key is not a JSON object");
        json data = json{{"table", "labels"}, {"row", json::object()}};
        json refs = json{{"label_id", "R8"}};
        auto text_of = [](const auto& result) {
            return result ? std::string("passes") : result.error().text();
        };
        const std::vector<std::pair<const char*, std::string>> failures = {
            {"conversion", text_of(apply_mapped_local_row(c, kOther, 1, "labels", row))},
            {"tie", text_of(tie_desktop_row(c, kOther, 1, data, kOwner))},
            {"refresh", text_of(refresh_native_key(c, kOther, "labels", row))},
            {"inbound", text_of(translate_references_inbound(c, refs))},
        };
        for (const auto& [label, text] : failures)
            EXPECT_EQ(text, "native key is not a JSON object") << label;
    });
}

TEST_F(EntityIdentity, RefreshKeepsTheInitialVersion) {
    mirror(kX, "labels", json::object(), R"({"_initial_version":"odd","id":"Y"})");
    mirror(kOther, "labels", json::object(), nullptr);
    on_connection([&](Connection& c) {
        ASSERT_TRUE(refresh_native_key(c, kX, "labels", json{{"id", "Y2"}, {"name", "n"}}));
        ASSERT_TRUE(refresh_native_key(c, kOther, "labels", json{{"id", "Q"}}));
    });
    EXPECT_EQ(stored_key(kX), R"({"_initial_version":"odd","id":"Y2"})");
    EXPECT_EQ(stored_key(kOther), R"({"id":"Q"})");
}

TEST_F(EntityIdentity, ReferencesTranslateBothWays) {
    mirror(kX, "labels", json{{"id", kX}}, R"({"id":"Y"})");
    mirror("bbbbbbbb-0000-4000-8000-000000000001", "daily_plan_items", json{{"id", "P-peer"}},
           R"({"id":"P-local"})");
    mirror("bbbbbbbb-0000-4000-8000-000000000002", "labels", json{{"id", "G"}}, R"({"id":"GL"})",
           1);
    struct Case {
        const char* local;
        const char* peer;
    };
    const std::vector<Case> cases = {
        {R"({"label_id":"Y","task_id":"t"})",
         R"({"label_id":"aaaaaaaa-0000-4000-8000-000000000001","task_id":"t"})"},
        {R"({"plan_id":"P-local"})", R"({"plan_id":"P-peer"})"},
        {R"({"label_id":"unmapped"})", R"({"label_id":"unmapped"})"},
        {R"({"label_id":null,"plan_id":5})", R"({"label_id":null,"plan_id":5})"},
    };
    on_connection([&](Connection& c) {
        for (const auto& k : cases) {
            json out = json::parse(k.local);
            ASSERT_TRUE(translate_references_outbound(c, out).has_value());
            EXPECT_EQ(compact_json(out), k.peer);
            json in = json::parse(k.peer);
            ASSERT_TRUE(translate_references_inbound(c, in).has_value());
            EXPECT_EQ(compact_json(in), k.local);
        }
        // A deleted entity still maps inbound, but never outbound.
        json in = json{{"label_id", "G"}};
        ASSERT_TRUE(translate_references_inbound(c, in).has_value());
        EXPECT_EQ(compact_json(in), R"({"label_id":"GL"})");
        json out = json{{"label_id", "GL"}};
        ASSERT_TRUE(translate_references_outbound(c, out).has_value());
        EXPECT_EQ(compact_json(out), R"({"label_id":"GL"})");
    });
}

TEST_F(EntityIdentity, DeletionGuardKeepsARowAnotherLiveEntityHolds) {
    mirror(kX, "labels", json::object(), R"({"id":"Y"})", 1);
    mirror(kOther, "labels", json::object(), R"({"_initial_version":2,"id":"Y"})");
    mirror("cccccccc-0000-4000-8000-000000000001", "labels", json::object(), R"({"id":"W"})", 1);
    on_connection([&](Connection& c) {
        auto held = native_row_held_elsewhere(c, kX, "labels", json{{"id", "Y"}});
        ASSERT_TRUE(held.has_value());
        EXPECT_TRUE(*held);
        held = native_row_held_elsewhere(c, "cccccccc-0000-4000-8000-000000000001", "labels",
                                         json{{"id", "W"}});
        ASSERT_TRUE(held.has_value());
        EXPECT_FALSE(*held);
        held = native_row_held_elsewhere(c, kOther, "labels", json{{"id", "Y"}});
        EXPECT_FALSE(held.value());
    });
}

TEST_F(EntityIdentity, ExportedIdsKeepMirroredEntitiesOrDeriveFromNaturalKeys) {
    struct Mirrored {
        std::string kind;
        json data;
    };
    std::map<std::string, Mirrored> none;
    std::map<std::string, Mirrored> mirrored = {
        {"m2", {"settings", json::object()}},
        {"m3", {"plan", json{{"date", "2024-05-01"}}}},
        {"m4", {"habit_check", json{{"habitId", "h"}, {"date", "2024-05-01"}}}},
        {"m5", {"plan", json::object()}},
        {"m6", {"plan", json{{"date", "2024-05-01"}}}},  // a later id of the same date
        {"m1", {"focus", json{{"date", "2024-05-01"}}}},
    };
    const json note = json{{"owner_id", kOwner}, {"date", "2024-05-01"}};
    const json entry = json{{"habit_id", "h"}, {"local_date", "2024-05-01"}};
    on_connection([&](Connection& c) {
        auto settings_columns = read_table_columns(c, "workspace_settings").value();
        EXPECT_EQ(settings_entity_id(none, settings_columns, json{{"owner_id", kOwner}}),
                  "6282de99-9191-55bf-9cc9-821c7fc303ff");
        EXPECT_EQ(settings_entity_id(mirrored, settings_columns, json::object()), "m2");
    });
    const NaturalEntityIds empty = index_natural_entities(none);
    const NaturalEntityIds natural = index_natural_entities(mirrored);
    EXPECT_EQ(plan_entity_id(empty, note), "b7393832-f52d-529d-addc-c373ee7843e0");
    EXPECT_EQ(plan_entity_id(natural, note), "m3");
    EXPECT_EQ(plan_entity_id(natural, json::object()), "m5");  // no date matches no date
    EXPECT_EQ(habit_check_entity_id(empty, entry),
              derive_record_uuid("habit_check", json::array({"h", "2024-05-01"})));
    EXPECT_EQ(habit_check_entity_id(natural, entry), "m4");

    mirror("e2", "task_labels", json::object(), R"({"label_id":"l","task_id":"t"})");
    mirror("e1", "task_labels", json::object(),
           R"({"_initial_version":1,"label_id":"l","task_id":"t"})");
    on_connection([&](Connection& c) {
        auto columns = read_table_columns(c, "task_labels").value();
        json row = json{{"task_id", "t"}, {"label_id", "l"}};
        EXPECT_EQ(
            compact_json(json(desktop_row_entity_ids(c, "task_labels", columns, row).value())),
            R"(["e1","e2"])");
        row["label_id"] = "other";
        EXPECT_EQ(desktop_row_entity_ids(c, "task_labels", columns, row).value(),
                  std::vector<std::string>{derive_record_uuid(
                      "task_labels", json{{"label_id", "other"}, {"task_id", "t"}})});
    });
}

}  // namespace
