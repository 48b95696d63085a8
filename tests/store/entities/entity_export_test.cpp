/*
 * Seeds a temporary workspace database with raw SQL, exports its rows as sync entities and
 * compares the result with exact JSON, ids and versions. Native tables such as tasks and labels
 * hold the live rows, lan_entities holds mirrored entities, and lan_entity_local holds kept copies
 * whose payload wins over the mirror. Tests insert rows and mirrors first, then call exported(),
 * which runs the whole export and cross-checks it against the keyed export. Failure cases call
 * run_export() directly, because exported() reports an error result as a test failure.
 */
#include "store/entities/entity_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "payload/payload.h"
#include "store/entities/entity_mirror.h"
#include "store/entity_identity/native_rows.h"
#include "store/entity_identity/record_uuid.h"
#include "store/json_values.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;
using store_test::exec;

constexpr const char* kTask = "11111111-1111-4111-8111-111111111111";
// In most tests this id has a mirror or a kept copy but no tasks row;
// TaskWithoutMirrorKeepsEveryColumnInDesktop gives it a real row instead.
constexpr const char* kGoneTask = "11111111-1111-4111-8111-000000000009";
constexpr const char* kLabelEntity = "22222222-2222-4222-8222-222222222222";
constexpr const char* kLinkA = "33333333-3333-4333-8333-00000000000a";
constexpr const char* kLinkB = "33333333-3333-4333-8333-00000000000b";
constexpr const char* kRecord = "44444444-4444-4444-8444-444444444444";
constexpr const char* kHabit = "55555555-5555-4555-8555-555555555555";

// Each test gets its own directory and database, so seeded rows never leak from one test to
// another.
class EntityExport : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", 25);
        database_ = store_test::open_database(dir_ / "workspace.db");
        // Tests insert child rows without their parents, such as a task_labels row for task 't'
        // with no tasks row, so foreign keys must not be enforced.
        ASSERT_EQ(exec(*database_, "PRAGMA foreign_keys=OFF"), "");
    }
    // An empty string from exec means success. The ASSERT ends only this helper, not the calling
    // test, so the statement text is printed to show which seed failed.
    void sql(const std::string& text) { ASSERT_EQ(exec(*database_, text), "") << text; }
    // Inserts one live mirror row: deleted is 0 and updated_at is fixed at 2024-02-02, so a test
    // can tell whether that time was carried over. Without a native table and key, both columns
    // are NULL. Only the data text is escaped; the other strings go into the SQL as they are and
    // must not contain single quotes.
    void mirror(const std::string& id, const std::string& kind, const json& data,
                const char* native_table = nullptr, const char* native_key = nullptr,
                int version = 1, const char* created = "2024-01-01T00:00:00Z") {
        auto quoted = [](const char* text) {
            return text ? "'" + std::string(text) + "'" : std::string("NULL");
        };
        std::string data_text = compact_json(data);
        // Doubles each single quote for the SQL literal. For a'b the quote is found at 1, the text
        // becomes a''b, and the search resumes at 3. Resuming at 2 would find the second quote of
        // the pair again and never finish.
        for (auto at = data_text.find('\''); at != std::string::npos;
             at = data_text.find('\'', at + 2))
            data_text.insert(at, 1, '\'');
        sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
            "native_table,native_key) VALUES('" +
            id + "','" + kind + "'," + std::to_string(version) + ",'" + data_text + "',0,'" +
            created + "','2024-02-02T00:00:00Z'," + quoted(native_table) + "," +
            quoted(native_key) + ")");
    }
    // The connection is held only for this call, so the keyed checks that follow acquire their
    // own. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    StoreResult<std::map<std::string, Entity>> run_export() {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        return export_lan_entities(*connection);
    }
    // The whole export; the keyed export of every id alone, and of all ids with one that
    // nothing exports, must give the same entities byte for byte.
    std::map<std::string, Entity> exported() {
        auto entities = run_export();
        EXPECT_TRUE(entities.has_value()) << entities.error().text();
        if (!entities) return {};
        // Starts with the id that nothing exports, so no test may seed an entity under it.
        std::set<std::string> all = {"99999999-9999-4999-8999-999999999999"};
        for (const auto& [id, entity] : *entities) {
            all.insert(id);
            // Asking for a single id shows that an entity does not depend on its neighbours being
            // requested too, for example a task_labels row whose label id is translated through a
            // label entity.
            EXPECT_EQ(keyed_texts({id}), std::vector<std::string>{payload::write_text(entity)});
        }
        std::vector<std::string> texts;
        // The map iterates in id order, so comparing the two vectors checks the set of ids and the
        // order as well as the bytes.
        for (const auto& [id, entity] : *entities) texts.push_back(payload::write_text(entity));
        EXPECT_EQ(keyed_texts(all), texts);
        return std::move(*entities);
    }
    // The keyed export texts; the same export told the entities the mirror and the kept copies
    // hold (the copy where there is one) must give them too.
    std::vector<std::string> keyed_texts(const std::set<std::string>& ids) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        auto keyed = export_lan_entities_of(*connection, ids);
        EXPECT_TRUE(keyed.has_value()) << keyed.error().text();
        std::vector<std::string> texts;
        // A failed export has already been recorded by the EXPECT above; the empty map just lets
        // the helper finish without reading a missing value.
        for (const auto& [id, entity] : keyed.value_or(std::map<std::string, Entity>{}))
            texts.push_back(payload::write_text(entity));
        auto stored = load_lan_entities(*connection);
        EXPECT_TRUE(stored.has_value());
        // Owns the entities that known points into, so it must be complete before known is built
        // and must outlive the second export call.
        std::map<std::string, Entity> held = stored.value_or(std::map<std::string, Entity>{});
        auto copies = connection->prepare("SELECT payload FROM lan_entity_local");
        EXPECT_TRUE(copies.has_value());
        while (*copies->step()) {
            auto copy = payload::decode_text<Entity>(*copies->text(0));
            EXPECT_TRUE(copy.has_value());
            // Overwrites the mirror entity with the same id, which is how the copy takes
            // precedence; a plain insert would keep the mirror's version.
            if (copy) held.insert_or_assign(copy->id, std::move(*copy));
        }
        std::map<std::string, const Entity*> known;
        for (const auto& [id, entity] : held) known.emplace(id, &entity);
        // Passing known entities may change how the export finds its data but not what it returns,
        // hence the exact comparison with the first result.
        auto told = export_lan_entities_of(*connection, ids, known);
        EXPECT_TRUE(told.has_value()) << told.error().text();
        std::vector<std::string> told_texts;
        for (const auto& [id, entity] : told.value_or(std::map<std::string, Entity>{}))
            told_texts.push_back(payload::write_text(entity));
        EXPECT_EQ(told_texts, texts);
        return texts;
    }
    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

// The helper still runs a keyed export here, with only the unknown id, and that must come back
// empty too.
TEST_F(EntityExport, EmptyWorkspaceExportsNothing) { EXPECT_TRUE(exported().empty()); }

TEST_F(EntityExport, TaskMembersFromItsRowLabelsAndPlanItems) {
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version,"
                    "priority_level,waiting,plan_value,deadline_value,follow_up_value) VALUES('") +
        kTask +
        "','o','T','todo','temporary','2024-05-01T00:00:00Z',6,4,1,"
        "'{\"atUtc\":\"2024-05-01T17:30:00Z\",\"kind\":\"instant\"}',"
        "'{\"date\":\"2024-06-01\",\"kind\":\"date\"}','5');"
        "INSERT INTO labels(id,owner_id,name) VALUES('LB','o','b'),('LA','o','a');"
        "INSERT INTO task_labels(task_id,label_id) VALUES('" +
        kTask + "','LB'),('" + kTask +
        "','LA');"
        "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at,"
        "removed) VALUES('p1','o','" +
        kTask + "','2024-05-03','UTC','c',0),('p2','o','" + kTask +
        "','2024-05-09','UTC','c',1),('p3','o','" + kTask + "','2024-05-02','UTC','c',0)");
    // The mirror supplies what the row cannot: the "waiting" status and the members mobileOnly and
    // desktop.gone. Its stale title must lose to the row's, and owner_id and plan_version must be
    // dropped even though the mirror carries them.
    mirror(kTask, "task",
           json{{"status", "waiting"},
                {"mobileOnly", 1},
                {"desktop", {{"gone", 1}, {"owner_id", "x"}, {"plan_version", 2}, {"title", "old"}}}});

    auto entities = exported();
    const Entity& task = entities.at(kTask);
    EXPECT_EQ(task.kind, "task");
    // The row's version plus one, 6 + 1; the mirror's version 1 has no effect while the row
    // exists.
    EXPECT_EQ(task.version, 7);
    EXPECT_FALSE(task.deleted);
    EXPECT_EQ(task.created_at, "2024-05-01T00:00:00Z");
    // The mirror's 2024-02-02 is not used for a task with a live row; with no update time seeded
    // in the row, the epoch stands in.
    EXPECT_EQ(task.updated_at, "1970-01-01T00:00:00Z");
    const json& data = task.data;
    EXPECT_EQ(data["status"], "waiting");
    // Level 4 maps to 0, whereas levels 1 and 3 are exported unchanged in
    // TaskWithoutMirrorKeepsEveryColumnInDesktop.
    EXPECT_EQ(data["priority"], 0);
    EXPECT_EQ(data["waiting"], true);
    // 17:30 UTC on 1 May is 01:30 on 2 May at UTC+8, so taking the date straight from the stored
    // instant would be a day early.
    EXPECT_EQ(data["startDate"], "2024-05-02");  // Hong Kong without a workspace zone
    EXPECT_EQ(data["dueDate"], "2024-06-01");
    // The seeded value 5 is valid JSON but not a date object; it exports as null and does not fail
    // the export.
    EXPECT_TRUE(data["followUpDate"].is_null());
    // The latest plan item that is not removed: p2 on 9 May is removed, and 3 May beats 2 May
    // although p3 was inserted last.
    EXPECT_EQ(data["executionDate"], "2024-05-03");
    EXPECT_EQ(compact_json(data["tags"]), R"(["a","b"])");
    EXPECT_EQ(data["mobileOnly"], 1);
    EXPECT_EQ(data["desktop"]["gone"], 1);
    EXPECT_EQ(data["desktop"]["title"], "T");
    EXPECT_FALSE(data["desktop"].contains("owner_id"));
    EXPECT_FALSE(data["desktop"].contains("plan_version"));
    EXPECT_FALSE(data["desktop"].contains("version"));

    // The label rows travel as generic rows of their own, each under its derived id.
    auto label_id = derive_record_uuid("labels", json{{"id", "LA"}});
    ASSERT_TRUE(entities.contains(label_id));
    EXPECT_EQ(compact_json(entities.at(label_id).data),
              R"({"row":{"id":"LA","name":"a"},"table":"labels"})");
    EXPECT_EQ(entities.at(label_id).version, 1);
}

TEST_F(EntityExport, GenericRowsKeepPeerIdsAndPassThroughMirroredEntities) {
    sql(
        std::string("INSERT INTO labels(id,owner_id,name) VALUES('Y','o','Work');"
                    "INSERT INTO task_labels(task_id,label_id) VALUES('t','Y');"
                    "INSERT INTO workspace_settings(owner_id,time_zone) VALUES('o','UTC')"));
    // The label entity knows the row as X; two live entities hold the task_labels row.
    mirror(kLabelEntity, "desktop_row", json{{"table", "labels"}, {"row", {{"id", "X"}}}}, "labels",
           R"({"_initial_version":1,"id":"Y"})");
    const json link_data =
        json{{"table", "task_labels"}, {"row", {{"label_id", "X"}, {"task_id", "t"}}}};
    mirror(kLinkA, "desktop_row", link_data, "task_labels", R"({"label_id":"Y","task_id":"t"})");
    mirror(kLinkB, "desktop_row", link_data, "task_labels", R"({"label_id":"Y","task_id":"t"})");
    mirror(kGoneTask, "task", json{{"title", "old"}}, nullptr, nullptr, 5);
    mirror("66666666-6666-4666-8666-000000000001", "focus", json{{"x", 1}});
    mirror("66666666-6666-4666-8666-000000000002", "plan", json{{"date", "2024-01-01"}});
    // A carried entity naming a table that is not generic costs nothing.
    mirror("66666666-6666-4666-8666-000000000003", "capture", json{{"table", "lan_entities"}});

    auto entities = exported();
    // The name comes from the live row, since the mirror had none, while the id stays the one the
    // peers use.
    EXPECT_EQ(compact_json(entities.at(kLabelEntity).data),
              R"({"row":{"id":"X","name":"Work"},"table":"labels"})");
    // One native row feeds both entities, and its label_id Y is rewritten to X in each.
    for (const char* id : {kLinkA, kLinkB}) {
        EXPECT_EQ(compact_json(entities.at(id).data),
                  R"({"row":{"label_id":"X","task_id":"t"},"table":"task_labels"})");
    }
    // A row already held by mirrored entities must not be sent a second time under its derived id.
    EXPECT_FALSE(entities.contains(
        derive_record_uuid("task_labels", json{{"label_id", "Y"}, {"task_id", "t"}})));

    const Entity& gone = entities.at(kGoneTask);
    // A mirrored task with no tasks row becomes a deletion. It keeps the mirror's version 5 and
    // update time, with no increment.
    EXPECT_TRUE(gone.deleted);
    EXPECT_EQ(gone.version, 5);
    EXPECT_EQ(gone.updated_at, "2024-02-02T00:00:00Z");
    // The focus and plan entities have no native row either, yet they pass through live; the
    // capture below is marked deleted because no captures row backs it.
    EXPECT_FALSE(entities.at("66666666-6666-4666-8666-000000000001").deleted);
    EXPECT_FALSE(entities.at("66666666-6666-4666-8666-000000000002").deleted);
    EXPECT_TRUE(entities.at("66666666-6666-4666-8666-000000000003").deleted);

    // The id used when no settings entity is mirrored. KindsOfProjectsRecordsSettingsAndGoneRows
    // checks that a mirrored one keeps its own id and this one is absent.
    const Entity& settings = entities.at("6282de99-9191-55bf-9cc9-821c7fc303ff");
    EXPECT_EQ(settings.kind, "settings");
    EXPECT_EQ(settings.data["timeZone"], "UTC");
}

TEST_F(EntityExport, RecordsHabitChecksAndDayPlans) {
    sql(std::string("INSERT INTO records(id,owner_id,title,body,record_type,created_at,"
                    "updated_at) VALUES('") +
        kRecord +
        "','o','R','b','decision','c','u');"
        "INSERT INTO record_links(record_id,target_type,target_id) VALUES"
        "('" +
        kRecord + "','task','k1'),('" + kRecord + "','project','p2'),('" + kRecord +
        "','project','p1');"
        "INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
        "schedule_version) VALUES('" +
        kHabit + "','2024-05-01',NULL,'UTC','2024-05-01T09:00:00Z',1),('" + kHabit +
        "','2024-05-02','done','UTC','2024-05-02T09:00:00Z',1);"
        "INSERT INTO day_notes(owner_id,date,outcome,closing,focus_ids,version) VALUES"
        "('o','2024-05-01','out','close','[\"a\"]',2)");
    auto previous_check = derive_record_uuid("habit_check", json::array({kHabit, "2024-05-01"}));
    mirror(previous_check, "habit_check",
           json{{"habitId", kHabit},
                {"date", "2024-05-01"},
                {"status", "done"},
                {"recordedAt", "earlier"}},
           nullptr, nullptr, 3, "2024-04-30T00:00:00Z");

    auto entities = exported();
    const Entity& record = entities.at(kRecord);
    EXPECT_EQ(record.kind, "decision");
    // Links are exported ordered by type and then target id, and projectId is the first project
    // among them: p1, although p2 was inserted earlier.
    EXPECT_EQ(record.data["projectId"], "p1");
    EXPECT_EQ(record.data["taskId"], "k1");
    EXPECT_EQ(
        compact_json(record.data["links"]),
        R"([{"targetId":"p1","targetType":"project"},{"targetId":"p2","targetType":"project"},)"
        R"({"targetId":"k1","targetType":"task"}])");

    // A NULL status in the row means the check was undone, so the entity is deleted. Its data
    // still shows the mirrored "done" and recordedAt, and its creation time is the mirror's.
    const Entity& unchecked = entities.at(previous_check);
    EXPECT_TRUE(unchecked.deleted);
    EXPECT_EQ(unchecked.data["status"], "done");
    EXPECT_EQ(unchecked.data["recordedAt"], "earlier");
    EXPECT_EQ(unchecked.created_at, "2024-04-30T00:00:00Z");
    const Entity& checked =
        entities.at(derive_record_uuid("habit_check", json::array({kHabit, "2024-05-02"})));
    EXPECT_FALSE(checked.deleted);
    // With no mirror to supply a creation time, the entry's occurred_at is used.
    EXPECT_EQ(checked.created_at, "2024-05-02T09:00:00Z");

    // One day_notes row becomes a plan: closing turns into note, focus_ids into taskIds, and
    // version 2 into 3. No creation time is seeded, so the epoch is exported.
    const Entity& plan = entities.at("b7393832-f52d-529d-addc-c373ee7843e0");
    EXPECT_EQ(plan.kind, "plan");
    EXPECT_EQ(plan.version, 3);
    EXPECT_EQ(compact_json(plan.data),
              R"({"date":"2024-05-01","note":"close","outcome":"out","taskIds":["a"]})");
    EXPECT_EQ(plan.created_at, "1970-01-01T00:00:00Z");
}

TEST_F(EntityExport, CapturesReferTheirResolutionOutputs) {
    const std::string processed = "77777777-7777-4777-8777-000000000001";
    const std::string pending = "77777777-7777-4777-8777-000000000002";
    sql("INSERT INTO captures(id,owner_id,raw_text,state,created_at,resolution_id,sync_deleted) "
        "VALUES('" +
        processed + "','o','a','processed','2024-05-01T00:00:00Z','r1',0),('" + pending +
        "','o','b','pending','2024-05-01T00:00:00Z','r2',1);"
        "INSERT INTO resolutions(id,capture_id,outputs,created_at) VALUES"
        "('r1','" +
        processed +
        "','[{\"id\":\"o1\",\"kind\":\"task\"},{\"id\":\"o2\",\"kind\":\"record\"}]','c'),"
        "('r2','" +
        pending + "','[{\"id\":\"o3\",\"kind\":\"task\"}]','c')");
    mirror(processed, "capture",
           json{{"outputs", json::array({json{{"id", "o1"}, {"kind", "task"}, {"version", 4}}})}},
           nullptr, nullptr, 1, "2023-12-31T00:00:00Z");
    mirror(pending, "capture", json{{"resolutionId", "kept"}});

    auto entities = exported();
    const Entity& done = entities.at(processed);
    EXPECT_EQ(done.data["status"], "clarified");
    EXPECT_EQ(done.data["resolutionId"], "r1");
    // Output o1 keeps version 4 from the mirrored outputs; o2 is not listed there and starts at 1.
    EXPECT_EQ(compact_json(done.data["outputs"]),
              R"([{"id":"o1","kind":"task","version":4},{"id":"o2","kind":"record","version":1}])");
    // For captures the mirror's creation time wins over the row's 2024-05-01, and the desktop
    // member follows it. Tasks do the opposite and use the row's time.
    EXPECT_EQ(done.created_at, "2023-12-31T00:00:00Z");
    EXPECT_EQ(done.data["desktop"]["created_at"], "2023-12-31T00:00:00Z");
    EXPECT_FALSE(done.deleted);

    const Entity& open = entities.at(pending);
    EXPECT_EQ(open.data["status"], "inbox");
    // An unprocessed capture does not take r2 from its row; the mirrored resolutionId stays,
    // outputs is empty, and the resolution's outputs move to lastOutputs.
    EXPECT_EQ(open.data["resolutionId"], "kept");
    EXPECT_EQ(compact_json(open.data["outputs"]), "[]");
    EXPECT_EQ(compact_json(open.data["lastOutputs"]), R"([{"id":"o3","kind":"task","version":1}])");
    EXPECT_TRUE(open.deleted);  // sync_deleted 1
}

TEST_F(EntityExport, FailuresEndTheExport) {
    // The payload lacks updatedAt. The error must name that member, and the export must fail as a
    // whole, not skip the copy.
    sql("INSERT INTO lan_entity_local(id,payload) VALUES('x','{\"id\":\"x\",\"kind\":\"task\","
        "\"version\":1,\"data\":{},\"deleted\":false,\"createdAt\":\"c\"}')");
    auto missing = run_export();
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().text().find("updatedAt"), std::string::npos)
        << missing.error().text();

    // The bad copy has to go first, or its error would hide the one under test. The label's
    // version is the largest signed 64-bit value, so adding one cannot be represented.
    sql("DELETE FROM lan_entity_local;"
        "INSERT INTO labels(id,owner_id,name,version) VALUES('L','o','n',9223372036854775807)");
    auto overflow = run_export();
    ASSERT_FALSE(overflow.has_value());
    EXPECT_EQ(overflow.error().text(), "版本号超出范围");
}

TEST_F(EntityExport, TaskWithoutMirrorKeepsEveryColumnInDesktop) {
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version,"
                    "priority_level,waiting) VALUES('") +
        kTask + "','o','T','todo','temporary','2024-05-01T00:00:00Z',2,1,1),('" + kGoneTask +
        "','o','U','todo','temporary','2024-05-01T00:00:00Z',0,3,0)");
    auto entities = exported();
    const Entity& task = entities.at(kTask);
    EXPECT_EQ(task.version, 3);
    EXPECT_EQ(task.data["status"], "todo");  // waiting, but no mirrored "waiting" status
    EXPECT_EQ(task.data["priority"], 1);
    EXPECT_EQ(task.data["waiting"], true);
    EXPECT_EQ(compact_json(task.data["tags"]), "[]");
    EXPECT_TRUE(task.data["executionDate"].is_null());
    EXPECT_EQ(entities.at(kGoneTask).data["priority"], 3);
    EXPECT_EQ(entities.at(kGoneTask).version, 1);

    auto connection = database_->acquire();
    ASSERT_TRUE(connection.has_value());
    // Reading the expected names from the schema keeps this check valid when tasks gains a column.
    // They are sorted because nlohmann::json lists object members in key order.
    auto columns = read_table_columns(*connection, "tasks");
    ASSERT_TRUE(columns.has_value());
    std::vector<std::string> expected;
    for (const auto& column : *columns) {
        if (column.name != "owner_id" && column.name != "version") expected.push_back(column.name);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> desktop;
    for (const auto& member : task.data["desktop"].items()) desktop.push_back(member.key());
    EXPECT_EQ(desktop, expected);
}

TEST_F(EntityExport, KindsOfProjectsRecordsSettingsAndGoneRows) {
    const std::string cancelled = "88888888-8888-4888-8888-000000000001";
    const std::string paused = "88888888-8888-4888-8888-000000000002";
    const std::string strategy = "44444444-4444-4444-8444-000000000002";
    const std::string review = "44444444-4444-4444-8444-000000000003";
    const std::string gone_strategy = "44444444-4444-4444-8444-000000000004";
    const std::string settings = "99999999-9999-4999-8999-000000000001";
    sql("INSERT INTO projects(id,owner_id,name,outcome,priority,version,created_at,status,"
        "canceled) VALUES('" +
        cancelled + "','o','A','',0,0,'c','completed',1),('" + paused +
        "','o','B','',0,0,'c','paused',0);"
        "INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) VALUES('" +
        kRecord + "','o','R','b','decision','c','u'),('" + strategy +
        "','o','S','b','decision','c','u'),('" + review + "','o','W','b','review','c','u');" +
        "INSERT INTO workspace_settings(owner_id,time_zone) VALUES('o','UTC')");
    mirror(strategy, "strategy", json::object());
    mirror(gone_strategy, "strategy", json{{"title", "old"}});
    mirror(settings, "settings", json{{"timeZone", "Asia/Tokyo"}});

    auto entities = exported();
    // The canceled flag outranks the stored status "completed". A paused project is exported as
    // "active".
    EXPECT_EQ(entities.at(cancelled).data["status"], "cancelled");
    EXPECT_EQ(entities.at(paused).data["status"], "active");
    EXPECT_FALSE(entities.at(paused).data["desktop"].contains("plan_version"));
    EXPECT_EQ(entities.at(kRecord).kind, "decision");
    // This row has record_type 'decision', just like kRecord; only the mirrored kind makes it a
    // strategy.
    EXPECT_EQ(entities.at(strategy).kind, "strategy");
    EXPECT_EQ(entities.at(review).kind, "review");
    EXPECT_FALSE(entities.at(review).data.contains("periodStart"));
    EXPECT_TRUE(entities.at(gone_strategy).deleted);
    EXPECT_EQ(entities.at(gone_strategy).data["title"], "old");
    EXPECT_EQ(entities.at(settings).kind, "settings");
    // The row's zone replaces the mirrored Asia/Tokyo, while the entity keeps its mirrored id.
    EXPECT_EQ(entities.at(settings).data["timeZone"], "UTC");
    EXPECT_FALSE(entities.contains("6282de99-9191-55bf-9cc9-821c7fc303ff"));
}

TEST_F(EntityExport, GenericRowsVersionsAndDataFromOtherKinds) {
    sql(std::string("INSERT INTO habit_schedules(habit_id,version,effective_from,frequency,"
                    "weekdays,weekly_target) VALUES('") +
        kHabit +
        "',4,'2024-01-01','daily','[]',1);"
        "INSERT INTO labels(id,owner_id,name,version) VALUES('Y','o','Work',3);"
        "INSERT INTO task_labels(task_id,label_id) VALUES('t','Y'),('t2','Y');"
        "INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
        "schedule_version) VALUES('h','2024-05-01',NULL,'UTC','2024-05-01T09:00:00Z',1)");
    // A label entity maps Y. Unmapped task_labels rows travel under their derived ids, their label
    // id as the peers know it (a row never sent names X too). A mirrored id here is a carried
    // entity naming a table a peer chose, which lends the row nothing.
    mirror(kLabelEntity, "desktop_row", json{{"table", "labels"}, {"row", {{"id", "X"}}}}, "labels",
           R"({"id":"Y"})");
    const std::string link_id =
        derive_record_uuid("task_labels", json{{"label_id", "Y"}, {"task_id", "t"}});
    mirror(link_id, "focus",
           json{{"table", "labels') UNION SELECT sql,'',0,NULL,1 FROM sqlite_master --"},
                {"row", {{"label_id", "injected"}, {"task_id", "injected"}}}});

    auto entities = exported();
    const Entity& schedule = entities.at(
        derive_record_uuid("habit_schedules", json{{"habit_id", kHabit}, {"version", 4}}));
    // Here version is part of the row's key, so it stays in the row data as 4 while the entity's
    // own version is 5. For labels it is not a key, so it only feeds the entity version, 3 + 1.
    EXPECT_EQ(schedule.data["row"]["version"], 4);
    EXPECT_EQ(schedule.version, 5);
    const Entity& label = entities.at(kLabelEntity);
    EXPECT_FALSE(label.data["row"].contains("version"));
    EXPECT_EQ(label.version, 4);

    const Entity& link = entities.at(link_id);
    // The mirrored focus entity sits on the id derived for this row. The row takes the id over,
    // changing the kind, and its values come from the native table, not from the mirrored
    // "injected" ones.
    EXPECT_EQ(link.kind, "desktop_row");
    EXPECT_EQ(compact_json(link.data),
              R"({"row":{"label_id":"X","task_id":"t"},"table":"task_labels"})");
    // The id is derived from the native label id Y, although the exported data shows X; deriving
    // it from the translated id would give a different entity.
    const Entity& unmapped =
        entities.at(derive_record_uuid("task_labels", json{{"label_id", "Y"}, {"task_id", "t2"}}));
    EXPECT_EQ(compact_json(unmapped.data),
              R"({"row":{"label_id":"X","task_id":"t2"},"table":"task_labels"})");

    // A new habit check of an unchecked row carries the row's null status.
    const Entity& check =
        entities.at(derive_record_uuid("habit_check", json::array({"h", "2024-05-01"})));
    EXPECT_TRUE(check.deleted);
    ASSERT_TRUE(check.data.contains("status"));
    EXPECT_TRUE(check.data["status"].is_null());
}

TEST_F(EntityExport, KeptCopiesWinAndExportsRepeatByteForByte) {
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,version) "
                    "VALUES('") +
        kTask +
        "','o','T','todo','temporary','2024-05-01T00:00:00Z',0);"
        "INSERT INTO labels(id,owner_id,name) VALUES('LB','o','b'),('LA','o','a');"
        "INSERT INTO day_notes(owner_id,date,outcome,closing,focus_ids,version) VALUES"
        "('o','2024-05-01','out','close','[]',0)");
    mirror(kTask, "task", json{{"fromMirror", 1}});
    mirror(kGoneTask, "task", json{{"fromMirror", 1}});
    // Builds a live kept copy with version 9 and a fromCopy marker, so the assertions can tell its
    // data from the mirror's fromMirror.
    auto local_copy = [](const char* id) {
        return std::string("INSERT INTO lan_entity_local(id,payload) VALUES('") + id +
               "','{\"id\":\"" + id +
               "\",\"kind\":\"task\",\"version\":9,\"data\":{\"fromCopy\":1},\"deleted\":false,"
               "\"createdAt\":\"c\",\"updatedAt\":\"u\"}')";
    };
    sql(local_copy(kTask));
    sql(local_copy(kGoneTask));

    auto entities = exported();
    EXPECT_EQ(entities.at(kTask).data["fromCopy"], 1);
    EXPECT_FALSE(entities.at(kTask).data.contains("fromMirror"));
    const Entity& gone = entities.at(kGoneTask);
    EXPECT_EQ(gone.version, 9);
    EXPECT_EQ(gone.updated_at, "u");
    // The copy says it is not deleted, but with no tasks row the export marks it deleted, keeping
    // the copy's version 9 and update time.
    EXPECT_TRUE(gone.deleted);

    auto texts = [](const std::map<std::string, Entity>& map) {
        std::vector<std::string> out;
        for (const auto& [id, entity] : map) out.push_back(payload::write_text(entity));
        return out;
    };
    const auto first = texts(entities);
    // A second export must match the first, so exporting may not change anything that a later
    // export reads.
    EXPECT_EQ(texts(exported()), first);
    std::vector<std::string> ids;
    for (const auto& [id, entity] : entities) ids.push_back(id);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // The single day_notes row counts twice, once as a plan and once as a generic row.
    EXPECT_EQ(ids.size(), 6u);  // task, gone task, two labels, the day plan, the day_notes row
}

TEST_F(EntityExport, AKeptCopyWithoutMirrorRowStillNamesItsHabitCheck) {
    // A kept copy outlives its mirror row (a recovery drops mirror rows only); the habit entry
    // of its habit and day is exported under its id, by the whole export and the keyed one.
    const std::string check = "66666666-6666-4666-8666-000000000001";
    sql(std::string("INSERT INTO habit_entries(habit_id,local_date,status,timezone,occurred_at,"
                    "schedule_version) VALUES('") +
        kHabit + "','2024-05-01','done','UTC','2024-05-01T09:00:00Z',1)");
    sql("INSERT INTO lan_entity_local(id,payload) VALUES('" + check + "','{\"id\":\"" + check +
        "\",\"kind\":\"habit_check\",\"version\":2,\"data\":{\"habitId\":\"" + kHabit +
        "\",\"date\":\"2024-05-01\"},\"deleted\":false,\"createdAt\":\"c\",\"updatedAt\":\"u\"}')");
    auto entities = exported();
    ASSERT_TRUE(entities.contains(check));
    EXPECT_EQ(entities.at(check).kind, "habit_check");
    // The creation time is the copy's "c", not the entry's occurred_at, which shows that the copy
    // was used as the base.
    EXPECT_EQ(entities.at(check).created_at, "c");
}

}  // namespace
