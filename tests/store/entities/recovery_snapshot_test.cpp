/*
 * Runs apply_recovery_snapshot on a real database in a temporary directory and compares the tables
 * it leaves behind. Many tests take the same path: a first recover under kEarlier with cursor 2
 * fills the mirror in lan_entities, SQL then edits native rows or queues commands, and a second
 * recover under kGeneration with cursor 5 has to merge the snapshot with them. What cannot be
 * merged is looked for in blocked rows of lan_entity_pending, and progress in lan_entity_state.
 * The helpers share the one connection of the pool, so a test that holds it has to let go before
 * it queries again.
 */
#include "store/entities/recovery_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/payload.h"
#include "store/entities/entity_apply.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_export.h"
#include "store/json_values.h"
#include "store/open_database.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;

constexpr const char* kGeneration = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The generation of the seeding snapshot. It differs from kGeneration, so reading kGeneration back
// from lan_entity_state proves that the second snapshot was recorded.
constexpr const char* kEarlier = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// Differs from the "d" used in the queued payloads, which lets changes_of_blocked tell a command
// written by the recovery from one a test queued.
constexpr const char* kDevice = "d0d0d0d0-0000-4000-8000-000000000001";
constexpr const char* kTask = "11111111-1111-4111-8111-000000000001";
constexpr const char* kLocalTask = "11111111-1111-4111-8111-000000000002";
constexpr const char* kProject = "22222222-2222-4222-8222-000000000001";
constexpr const char* kHabit = "55555555-5555-4555-8555-000000000001";
constexpr const char* kCheck = "66666666-6666-4666-8666-000000000001";
// A second id for a check of the same habit, used to put two ids on one day.
constexpr const char* kOtherCheck = "66666666-6666-4666-8666-000000000002";
constexpr const char* kCapture = "77777777-7777-4777-8777-000000000001";
constexpr const char* kResolution = "88888888-8888-4888-8888-000000000001";
constexpr const char* kCreated = "2024-03-05T08:00:00Z";

// The timestamps are fixed, so entities built from equal arguments serialize to equal text and can
// be compared with the `remote` column. Tests that need a deletion or another creation time set
// that member afterwards.
Entity make_entity(const std::string& kind, const std::string& id, json data,
                   std::int64_t version = 1) {
    Entity entity;
    entity.id = id;
    entity.kind = kind;
    entity.version = version;
    entity.data = std::move(data);
    entity.created_at = kCreated;
    entity.updated_at = "2024-03-06T09:30:00Z";
    return entity;
}

// The id is kTask on every call: two calls in one snapshot make a repeated id, while calls in
// successive snapshots give two states of one task.
Entity task(const std::string& title, std::int64_t version = 1) {
    return make_entity("task", kTask, {{"title", title}, {"status", "todo"}}, version);
}

// The start date bounds the days that can be checked: 2024-05-01, the date used along with this
// habit, lies after it.
Entity habit() {
    return make_entity("habit", kHabit,
                       {{"title", "H"}, {"startDate", "2024-01-01"}, {"frequency", "daily"}});
}

Entity check(const std::string& id, const std::string& date) {
    return make_entity("habit_check", id,
                       {{"habitId", kHabit}, {"date", date}, {"status", "done"}});
}

// A workspace opened by the open step, with its triggers and foreign keys as the application
// has them.
class RecoverySnapshot : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test meets a db_ that was not
    // opened.
    void SetUp() override {
        auto opened = open_local_database(dir_ / "tavrin.db");
        ASSERT_TRUE(opened) << opened.error().text();
        db_ = std::move(*opened);
    }
    // Returns void because ASSERT_EQ needs that. A failure leaves only this helper; the test is
    // marked failed but carries on with its next line.
    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*db_.pool, text), "") << text; }
    std::string text(const std::string& query) { return store_test::query_text(*db_.pool, query); }
    std::int64_t number(const std::string& query) {
        return store_test::query_integer(*db_.pool, query);
    }
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_.pool, query);
    }
    // Gives "" on success and the error text otherwise, so one comparison covers both outcomes.
    // The default cursor 5 differs from the 2 of the seeding calls, which shows whose cursor was
    // stored.
    std::string recover(const std::vector<Entity>& entities, const std::string& generation,
                        std::int64_t cursor = 5) {
        auto done = apply_recovery_snapshot(db_, entities, generation, kDevice, cursor);
        return done ? "" : done.error().text();
    }
    std::string recover(const std::vector<Entity>& entities) {
        return recover(entities, kGeneration);
    }
    // Every row of every table.
    std::string dump() {
        std::string out;
        // Table names come from the schema, so a change in a table no test mentions still shows
        // up. Sorting them makes two dumps comparable as plain strings.
        for (const auto& name : rows("SELECT name FROM sqlite_master WHERE type='table' AND "
                                     "name NOT LIKE 'sqlite_%' ORDER BY name"))
            out +=
                name + ":\n" + store_test::dump_rows(*db_.pool, "SELECT * FROM \"" + name + "\"");
        return out;
    }
    // The arguments are pasted between single quotes, so neither may contain one. A blocked row
    // gets an empty JSON array as `remote` and the message "m"; an unblocked one gets NULL and an
    // empty message.
    void pending(const std::string& id, const std::string& payload, int blocked = 0) {
        sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked,remote,message) VALUES('" +
            id + "','" + payload + "'," + std::to_string(blocked) + "," +
            (blocked ? "'[]','m'" : "NULL,''") + ")");
    }
    // Reads the entity as the export builds it from the native tables. It takes the pool's
    // connection until it returns, so the caller must not hold it. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    Entity exported(const std::string& id) {
        auto connection = db_.pool->acquire();
        EXPECT_TRUE(connection.has_value());
        auto entities = export_lan_entities(*connection);
        EXPECT_TRUE(entities.has_value());
        return entities->at(id);
    }
    // Clarifies the capture here into a task made from it.
    void clarify_capture() {
        // The capture must already be there, brought in by an earlier recover. The order follows
        // the references: the task names the capture, the resolution names the capture and the
        // task, and the capture is updated last because it names the resolution.
        sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,"
                        "source_capture_id) VALUES('") +
            kTask + "','" + db_.owner_id + "','T','todo','temporary','" + kCreated + "','" +
            kCapture + "')");
        sql(std::string("INSERT INTO resolutions(id,capture_id,outputs,created_at) VALUES('") +
            kResolution + "','" + kCapture + "','[{\"body\":\"\",\"id\":\"" + kTask +
            "\",\"kind\":\"task\",\"title\":\"T\"}]','" + kCreated + "')");
        sql(std::string("UPDATE captures SET state='processed',resolution_id='") + kResolution +
            "' WHERE id='" + kCapture + "'");
    }
    // The capture as exported here, as a service that knows only `state` holds it.
    Entity processed_copy(std::int64_t version) {
        // Starting from the export keeps every other member equal to the local row, so a conflict
        // could come only from the two members erased here. Call it after clarify_capture, or the
        // copy will not say processed.
        json data = exported(kCapture).data;
        data.erase("desktop");
        data.erase("status");
        return make_entity("capture", kCapture, std::move(data), version);
    }
    void expect_clarified() {
        EXPECT_EQ(
            store_test::first_row_values(*db_.pool, "SELECT state,resolution_id FROM captures"),
            std::string("processed|") + kResolution);
        EXPECT_EQ(number("SELECT count(*) FROM resolutions WHERE undone_at IS NULL"), 1);
    }
    // The blocked rows as "message|remote", in insertion order.
    std::vector<std::string> blocked() {
        // In SQL, joining with NULL gives NULL, so this relies on every blocked row having a
        // `remote` value.
        return rows(
            "SELECT message||'|'||remote FROM lan_entity_pending WHERE blocked=1 "
            "ORDER BY rowid");
    }
    // The changes of the command in pending row `row`, which this device wrote.
    std::vector<Change> changes_of_blocked(int row = 0) {
        // `row` counts from 0 over all pending rows, blocked or not. The default fits tests where
        // the recovery has left a single row.
        auto payloads = rows("SELECT payload FROM lan_entity_pending ORDER BY rowid");
        auto command = payload::decode_text<SyncCommand>(payloads.at(row));
        EXPECT_TRUE(command.has_value());
        EXPECT_EQ(command->device_id, kDevice);
        return command->changes;
    }

    // Declared before db_ and therefore destroyed after it: the database still has its directory
    // while it closes.
    store_test::TempDir dir_;
    OpenDatabase db_;
};

TEST_F(RecoverySnapshot, GenerationAndCursorAreCheckedBeforeTheDatabase) {
    const auto before = dump();
    {
        // Another job holds the one connection: the checks answer without waiting for it.
        auto held = db_.pool->acquire();
        ASSERT_TRUE(held.has_value());
        // The entity is a valid one in both calls, so the refusal can come only from the
        // generation or the cursor.
        EXPECT_EQ(recover({task("T")}, "abc"), kInvalidGeneration);
        EXPECT_EQ(recover({task("T")}, kGeneration, -1), kInvalidCursor);
    }
    // The block above has ended and given the connection back, which dump needs.
    EXPECT_EQ(dump(), before);
    // The UUID of kGeneration in three other spellings: upper case without hyphens, in braces, and
    // with the urn prefix. The cursor 0 is accepted too, so the lower bound lies between it and
    // the refused -1.
    for (const char* form :
         {"0F8FAD5BD9CB469FA16570867728950E", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
          "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"})
        EXPECT_EQ(recover({}, form, 0), "") << form;
}

TEST_F(RecoverySnapshot, ARepeatedIdFailsTheWholeSnapshot) {
    // An entity with the id "x" alone would only be set aside, with the rest still applied. Placed
    // before the repeated pair, it shows that the repeat decides and fails the whole call.
    Entity invalid = task("X");
    invalid.id = "x";
    const auto before = dump();
    EXPECT_EQ(recover({task("A"), task("B")}), kSnapshotDuplicate);
    EXPECT_EQ(recover({invalid, task("A"), task("B")}), kSnapshotDuplicate);
    EXPECT_EQ(dump(), before);
}

TEST_F(RecoverySnapshot, AnEmptySnapshotGivesUpTheQueueAndTheMirror) {
    ASSERT_EQ(recover({task("T")}, kEarlier, 2), "");
    pending("op-sent", R"({"operationId":"op-sent","deviceId":"d","changes":[]})");
    // The members are out of alphabetical order on purpose of the comparison below: the history
    // holds the command parsed and written again, so {"z":1,"a":2} comes back as {"a":2,"z":1}.
    pending("op-blocked",
            R"({"operationId":"op-blocked","changes":[{"z":1,"a":2}],"deviceId":"d"})", 1);
    const auto native = store_test::dump_rows(*db_.pool, "SELECT * FROM tasks");

    ASSERT_EQ(recover({}), "");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entities"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    // Each queued command, sent or blocked, moves to the history under "recovery:", the generation
    // and its operation id. The generation in the key keeps the entries of separate recoveries
    // apart.
    EXPECT_EQ(rows("SELECT id||' '||payload FROM lan_entity_history ORDER BY id"),
              (std::vector<std::string>{
                  std::string("recovery:") + kGeneration + ":op-blocked " + R"({"generation":")" +
                      kGeneration +
                      R"(","kind":"server_recovery","originalCommand":{"changes":[{"a":2,"z":1}],)"
                      R"("deviceId":"d","operationId":"op-blocked"}})",
                  std::string("recovery:") + kGeneration + ":op-sent " + R"({"generation":")" +
                      kGeneration +
                      R"(","kind":"server_recovery","originalCommand":{"changes":[],)"
                      R"("deviceId":"d","operationId":"op-sent"}})"}));
    // Absence from the snapshot is not a deletion: the mirror row goes, the native task stays as
    // it was.
    EXPECT_EQ(store_test::dump_rows(*db_.pool, "SELECT * FROM tasks"), native);
    EXPECT_EQ(number("SELECT cursor FROM lan_entity_state"), 5);
    EXPECT_EQ(text("SELECT generation FROM lan_entity_state"), kGeneration);
    const auto success = text("SELECT last_success FROM lan_entity_state");
    // The time is stored with a numeric UTC offset rather than "Z", and the history row carries
    // the very same text.
    EXPECT_EQ(success.substr(success.size() - 6), "+00:00") << success;
    EXPECT_EQ(text("SELECT occurred_at FROM lan_entity_history LIMIT 1"), success);
}

TEST_F(RecoverySnapshot, AnUnreadablePendingPayloadChangesNothing) {
    ASSERT_EQ(recover({task("T")}, kEarlier, 2), "");
    pending("op-bad", "{");
    const auto before = dump();
    // The snapshot itself would apply, being the same task at version 2, so the failure comes from
    // the queued "{" alone. The parser's own error text is passed on.
    const auto failure = recover({task("T2", 2)});
    EXPECT_EQ(failure, payload::parse_json_text("{").error());
    EXPECT_EQ(dump(), before);
}

TEST_F(RecoverySnapshot, ALocalEditOfAnUnchangedMemberStaysOnTheSnapshotState) {
    ASSERT_EQ(recover({task("T1")}, kEarlier, 2), "");
    // The service will change only the title and this changes only the notes, so the two edits
    // touch different members and can be merged.
    sql(std::string("UPDATE tasks SET notes='local' WHERE id='") + kTask + "'");
    pending("op-sent", R"({"operationId":"op-sent","deviceId":"d","changes":[]})");

    ASSERT_EQ(recover({task("T2", 2)}), "");
    EXPECT_EQ(rows(std::string("SELECT title||'|'||notes FROM tasks WHERE id='") + kTask + "'"),
              std::vector<std::string>{"T2|local"});
    EXPECT_EQ(
        rows(std::string("SELECT version||'|'||data FROM lan_entities WHERE id='") + kTask + "'"),
        std::vector<std::string>{R"(2|{"status":"todo","title":"T2"})"});
    // The kept form has the snapshot's title but not the local notes. "local" therefore remains a
    // difference between it and the native row, and is not mistaken for something the service
    // already has.
    auto kept = json::parse(
        text(std::string("SELECT local_data FROM lan_entities WHERE id='") + kTask + "'"));
    EXPECT_EQ(kept["data"]["title"], "T2");
    EXPECT_TRUE(kept["data"]["notes"].is_null() || kept["data"]["notes"] == "") << kept.dump();
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
}

TEST_F(RecoverySnapshot, AMemberChangedOnBothSidesIsKeptOnOneBlockedOperation) {
    ASSERT_EQ(recover({task("T1")}, kEarlier, 2), "");
    // Measured from the common "T1", the title now becomes "local" here and "service" in the
    // snapshot, so neither value can be taken without losing the other.
    sql(std::string("UPDATE tasks SET title='local' WHERE id='") + kTask + "'");
    const auto mirror = store_test::dump_rows(*db_.pool, "SELECT * FROM lan_entities");
    const Entity snapshot = task("service", 4);

    ASSERT_EQ(recover({snapshot}), "");
    EXPECT_EQ(text(std::string("SELECT title FROM tasks WHERE id='") + kTask + "'"), "local");
    // The mirror row stays at version 1 with "T1"; the service's version 4 is kept only in
    // `remote` of the blocked row.
    EXPECT_EQ(store_test::dump_rows(*db_.pool, "SELECT * FROM lan_entities"), mirror);
    EXPECT_EQ(blocked(), std::vector<std::string>{std::string(kRecoveryConflict) + "|" +
                                                  payload::write_text(std::vector{snapshot})});
    auto changes = changes_of_blocked();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, kTask);
    EXPECT_EQ(changes[0].data["title"], "local");
    // The command is laid over the service's state: it expects version 4, not the mirrored 1, and
    // its base is the snapshot's data.
    EXPECT_EQ(changes[0].expected_version, 4);
    EXPECT_EQ(compact_json(*changes[0].base_data), compact_json(snapshot.data));
    EXPECT_EQ(changes[0].created_at, snapshot.created_at);
    // The cursor moves on although the entity was blocked, so a conflict does not hold back the
    // recovery as a whole.
    EXPECT_EQ(number("SELECT cursor FROM lan_entity_state"), 5);
}

TEST_F(RecoverySnapshot, AHabitCheckOfADayHeldUnderAnotherIdIsConflicted) {
    ASSERT_EQ(recover({habit(), check(kCheck, "2024-05-01")}, kEarlier, 2), "");
    ASSERT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    // Same habit and same day as the check held here, but another id, so the two cannot be matched
    // by id.
    const Entity snapshot = check(kOtherCheck, "2024-05-01");

    ASSERT_EQ(recover({habit(), snapshot}), "");
    EXPECT_EQ(blocked(), std::vector<std::string>{std::string(kRecoveryConflict) + "|" +
                                                  payload::write_text(std::vector{snapshot})});
    auto changes = changes_of_blocked();
    ASSERT_EQ(changes.size(), 1u);
    // The change names the check held here, while `remote` above carries the service's check with
    // its own id.
    EXPECT_EQ(changes[0].id, kCheck);
    EXPECT_EQ(changes[0].expected_version, 1);
    EXPECT_EQ(compact_json(*changes[0].base_data), compact_json(check(kCheck, "2024-05-01").data));
    EXPECT_EQ(
        number(std::string("SELECT count(*) FROM lan_entities WHERE id='") + kOtherCheck + "'"), 0);
}

TEST_F(RecoverySnapshot, CapturesThatDifferOnlyInDesktopFormsApplyWithoutConflict) {
    const Entity first = make_entity("capture", kCapture, {{"rawText", "a"}, {"state", "pending"}});
    ASSERT_EQ(recover({first}, kEarlier, 2), "");

    // Only the desktop member differs from the native row, at another creation time.
    json plain = exported(kCapture).data;
    plain.erase("desktop");
    // Version 2 matters for the check below: an empty queue alone could also mean that nothing was
    // done, while the new mirror version proves the entity was applied.
    Entity same = make_entity("capture", kCapture, plain, 2);
    same.created_at = "2024-01-01T00:00:00Z";
    ASSERT_EQ(recover({same}), "");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    EXPECT_EQ(number("SELECT version FROM lan_entities"), 2);

    // The creation times of the kept and the native form differ; the service's holds for both.
    sql("UPDATE lan_entities SET local_data=json_set(local_data,'$.data.desktop.created_at',"
        "'2020-01-01T00:00:00Z')");
    // Three creation times meet here: 2020-01-01 in the kept form, the native row's own, and
    // 2024-02-02 in the snapshot. Compared member by member, that would look like a change on both
    // sides.
    Entity dated = make_entity("capture", kCapture, plain, 3);
    dated.created_at = "2024-02-02T00:00:00Z";
    dated.data["desktop"] = {{"created_at", dated.created_at}};
    ASSERT_EQ(recover({dated}), "");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    EXPECT_EQ(number("SELECT version FROM lan_entities"), 3);

    // Clarified here, and the service's copy says so through `state` alone: only the derived
    // status differs, and the capture stays processed with its resolution.
    clarify_capture();
    ASSERT_EQ(recover({processed_copy(4)}), "");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    // No id is needed in the query, since the task and the resolution made by clarify_capture were
    // never sent and have no mirror row.
    EXPECT_EQ(number("SELECT version FROM lan_entities"), 4);
    expect_clarified();
}

TEST_F(RecoverySnapshot, AProcessedCaptureStaysProcessedOverAMirrorWithoutStatus) {
    // The mirror holds the service's copy, which never carried `status`; the kept form has the
    // status derived here.
    ASSERT_EQ(recover({make_entity("capture", kCapture, {{"rawText", "a"}, {"state", "pending"}})},
                      kEarlier, 2),
              "");
    // Must come before processed_copy, which exports the capture as it is at that moment.
    clarify_capture();
    ASSERT_EQ(recover({processed_copy(2)}), "");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    expect_clarified();
}

TEST_F(RecoverySnapshot, AnEntityNeverSentKeepsItsRowWithoutMirror) {
    ASSERT_EQ(recover({task("T")}, kEarlier, 2), "");
    // Written straight to the native table, so no mirror row and no queued command know of this
    // task.
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at) VALUES('") +
        kLocalTask + "','" + db_.owner_id + "','mine','todo','temporary','" + kCreated + "')");
    ASSERT_EQ(recover({task("T", 2)}), "");
    EXPECT_EQ(text(std::string("SELECT title FROM tasks WHERE id='") + kLocalTask + "'"), "mine");
    EXPECT_EQ(rows("SELECT id FROM lan_entities"), std::vector<std::string>{kTask});
}

TEST_F(RecoverySnapshot, EntitiesThatCannotBeAppliedAreSetAside) {
    // The habit exists only as a native row and starts on 2024-01-01; the check below is for
    // 2023-06-01, before that start.
    sql("INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES('" +
        std::string(kHabit) + "','" + db_.owner_id + "','H','2024-01-01','c')");
    Entity invalid = task("X");
    invalid.id = "x";
    const Entity early = check(kCheck, "2023-06-01");
    Entity in_project = task("T");
    in_project.data["projectId"] = kProject;
    const std::vector<Entity> snapshot = {make_entity("project", kProject, {{"title", "P"}}),
                                          in_project, early, invalid};

    // Setting entities aside still counts as success: the project and its task are applied, and
    // only the other two are held back.
    ASSERT_EQ(recover(snapshot), "");
    EXPECT_EQ(text(std::string("SELECT project_id FROM tasks WHERE id='") + kTask + "'"), kProject);
    EXPECT_EQ(rows("SELECT id FROM lan_entities ORDER BY id"),
              (std::vector<std::string>{kTask, kProject}));
    // Both refused entities share one blocked row, in snapshot order, under the message of the
    // check.
    EXPECT_EQ(blocked(),
              std::vector<std::string>{std::string(kCheckWithoutSchedule) + "|" +
                                       payload::write_text(std::vector{early, invalid})});
    // Neither refused entity has a native row here, so there is no local state to put into the
    // command.
    EXPECT_TRUE(changes_of_blocked().empty());
    EXPECT_EQ(number("SELECT count(*) FROM habit_entries"), 0);
    EXPECT_EQ(number("SELECT cursor FROM lan_entity_state"), 5);
    EXPECT_EQ(text("SELECT generation FROM lan_entity_state"), kGeneration);
}

TEST_F(RecoverySnapshot, ARowNamingAMissingLabelIsSetAside) {
    // The label "NOWHERE" is neither in the snapshot nor added by the test, so the row's reference
    // has nothing to point to.
    const Entity label = make_entity(
        "desktop_row", kTask,
        {{"table", "task_labels"}, {"row", {{"label_id", "NOWHERE"}, {"task_id", kLocalTask}}}});
    ASSERT_EQ(recover({label}), "");
    EXPECT_EQ(blocked(), std::vector<std::string>{std::string(kBatchMissingReference) + "|" +
                                                  payload::write_text(std::vector{label})});
    EXPECT_EQ(number("SELECT count(*) FROM lan_entities"), 0);
    EXPECT_EQ(number("SELECT count(*) FROM task_labels"), 0);
    EXPECT_EQ(number("SELECT cursor FROM lan_entity_state"), 5);
    EXPECT_EQ(text("SELECT generation FROM lan_entity_state"), kGeneration);
}

TEST_F(RecoverySnapshot, AFailureNamingNoSnapshotEntitySetsAsideEveryPlannedOne) {
    Entity parent = task("P");
    ASSERT_EQ(recover({parent}, kEarlier, 2), "");
    // A child made here and never sent: removing its parent is refused because of it.
    sql(std::string("INSERT INTO tasks(id,owner_id,title,status,source,created_at,"
                    "parent_task_id) VALUES('") +
        kLocalTask + "','" + db_.owner_id + "','child','todo','temporary','" + kCreated + "','" +
        kTask + "')");
    // The deletion conflicts with the child, and the child is not part of the snapshot. The
    // refusal thus points at no entity that could be set aside alone, and the unrelated project is
    // held back as well.
    Entity removed = task("P", 2);
    removed.deleted = true;
    Entity other = make_entity("project", kProject, {{"title", "Q"}});

    ASSERT_EQ(recover({removed, other}), "");
    EXPECT_EQ(blocked(),
              std::vector<std::string>{std::string(kBatchInvalidParent) + "|" +
                                       payload::write_text(std::vector{removed, other})});
    // Only the task has a local state to keep. Its change is not deleted and expects version 2,
    // the version of the deletion; the project has no row here and adds nothing.
    auto changes = changes_of_blocked();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, kTask);
    EXPECT_FALSE(changes[0].deleted);
    EXPECT_EQ(changes[0].expected_version, 2);
    EXPECT_EQ(rows("SELECT id||'|'||version FROM lan_entities"),
              std::vector<std::string>{std::string(kTask) + "|1"});
    // The parent and its child are both still live.
    EXPECT_EQ(number("SELECT count(*) FROM tasks WHERE deleted_at IS NULL"), 2);
    EXPECT_EQ(number("SELECT count(*) FROM projects"), 0);
    EXPECT_EQ(text("SELECT generation FROM lan_entity_state"), kGeneration);
}

}  // namespace

// A snapshot written in parts gives what one batch gives: a parent, a project or a habit may come
// in a later part than the row that names it, and a refusal found after the last part rolls
// every part back before the rest is applied again.
TEST_F(RecoverySnapshot, EveryPartSizeGivesTheOneBatchOutcome) {
    const std::string parent = "11111111-1111-4111-8111-000000000010";
    const std::string orphan = "11111111-1111-4111-8111-000000000011";
    const std::string looped_a = "11111111-1111-4111-8111-000000000012";
    const std::string looped_b = "11111111-1111-4111-8111-000000000013";
    auto child_of = [](const std::string& id, const std::string& of) {
        return make_entity("task", id, {{"title", id}, {"status", "todo"}, {"parentId", of}});
    };
    Entity in_project = make_entity("task", kLocalTask, {{"title", "in project"}});
    in_project.data["status"] = "todo";
    in_project.data["projectId"] = kProject;
    // The order puts rows before what they name: the first task before its parent, the second
    // before its project, the check before its habit. The orphan names an id found nowhere, and
    // the looped pair name each other, so these three can never be placed.
    const std::vector<Entity> snapshot = {
        child_of(kTask, parent),
        in_project,
        check(kCheck, "2024-05-01"),
        child_of(orphan, "11111111-1111-4111-8111-0000000000ff"),
        make_entity("task", parent, {{"title", "P"}, {"status", "todo"}}),
        child_of(looped_a, looped_b),
        make_entity("project", kProject, {{"title", "P"}}),
        child_of(looped_b, looped_a),
        habit(),
    };
    // With parts of 2 the first task is in part 1 and its parent in part 3, the check in part 2
    // and its habit in part 5, and the looped pair in parts 3 and 4. With parts of 1 every
    // reference crosses a part.
    for (const std::size_t part : {std::size_t{1}, std::size_t{2}, kRecoveryPartEntities}) {
        SCOPED_TRACE("part of " + std::to_string(part));
        // Each size gets its own database file, so no rows from the previous round can hide a
        // difference. Assigning db_ also points the query helpers at the new one.
        auto opened = open_local_database(dir_ / ("parts-" + std::to_string(part) + ".db"));
        ASSERT_TRUE(opened) << opened.error().text();
        db_ = std::move(*opened);
        auto done = apply_recovery_snapshot(db_, snapshot, kGeneration, kDevice, 5, part);
        ASSERT_TRUE(done) << done.error().text();
        EXPECT_EQ(
            rows("SELECT id||'|'||ifnull(parent_task_id,'')||'|'||ifnull(project_id,'') "
                 "FROM tasks ORDER BY id"),
            (std::vector<std::string>{std::string(kTask) + "|" + parent + "|",
                                      std::string(kLocalTask) + "||" + kProject, parent + "||"}));
        // Six of the nine entities are mirrored, those whose references could be resolved.
        EXPECT_EQ(rows("SELECT id FROM lan_entities ORDER BY id"),
                  (std::vector<std::string>{kTask, kLocalTask, parent, kProject, kHabit, kCheck}));
        EXPECT_EQ(number("SELECT count(*) FROM habit_entries"), 1);
        // Positions 3, 5 and 7 are the orphan and the looped pair. They share one blocked row in
        // snapshot order, whatever part each arrived in.
        EXPECT_EQ(blocked(), std::vector<std::string>{std::string(kBatchInvalidParent) + "|" +
                                                      payload::write_text(std::vector{
                                                          snapshot[3], snapshot[5], snapshot[7]})});
        EXPECT_EQ(text("SELECT generation FROM lan_entity_state"), kGeneration);
    }
}
