/*
 * Feeds pages of changes from another device to apply_pulled_changes and checks the workspace
 * tables, the mirror, the pending rows, the history and the cursor. A page holds batches and a
 * batch holds entities. A batch is either applied as a whole or parked as a blocked pending row,
 * and the cursor moves on in both cases. A page that does not follow the stored cursor, or an
 * unreadable pending row, makes the pull fail and rolls back the open transaction. Many tests
 * compare text dumps of the tables before and after, so a stray write shows up wherever it lands.
 */
#include "store/entities/entity_pull.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_sync_state.h"
#include "store/json_values.h"
#include "store/planning/planning_fixture.h"

namespace {

using nlohmann::json;

// The side that pulls; the batches are marked as coming from the peer below, unless a test changes
// that.
constexpr const char* kDevice = "dddddddd-0000-4000-8000-000000000001";
constexpr const char* kPeer = "dddddddd-0000-4000-8000-000000000002";
constexpr const char* kTaskT = "11111111-1111-4111-8111-000000000001";
constexpr const char* kTaskU = "11111111-1111-4111-8111-000000000002";
constexpr const char* kTaskV = "11111111-1111-4111-8111-000000000003";
constexpr const char* kHabit = "55555555-5555-4555-8555-555555555555";
constexpr const char* kCheckOne = "66666666-6666-4666-8666-000000000001";
constexpr const char* kCheckTwo = "66666666-6666-4666-8666-000000000002";
constexpr const char* kOp1 = "77777777-7777-4777-8777-000000000001";
constexpr const char* kOp2 = "77777777-7777-4777-8777-000000000002";
constexpr const char* kOp3 = "77777777-7777-4777-8777-000000000003";
constexpr const char* kLocalOp = "88888888-8888-4888-8888-000000000001";
constexpr const char* kCapture = "99999999-9999-4999-8999-000000000001";
constexpr const char* kResolution = "99999999-9999-4999-8999-000000000002";

// Times must be written in UTC as +00:00, not Z, with a fraction of no digits or of exactly 3, 6
// or 9.
const std::regex kTimePattern(
    R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");

// The timestamps are fixed, so two entities built here differ only in what the caller passed.
Entity entity_of(const std::string& kind, const std::string& id, std::int64_t version, json data) {
    Entity entity;
    entity.id = id;
    entity.kind = kind;
    entity.version = version;
    entity.data = std::move(data);
    entity.created_at = "2024-03-05T08:00:00Z";
    entity.updated_at = "2024-03-06T09:30:00Z";
    return entity;
}

// Title and notes can be set apart from each other, which lets a test change one member on the
// service's side and the other one locally.
Entity task(const std::string& id, std::int64_t version, const std::string& title,
            const std::string& notes = "n0") {
    return entity_of("task", id, version, {{"title", title}, {"notes", notes}, {"status", "todo"}});
}

// The start date matters to the checks: one dated before it has no habit rule in force.
Entity habit(std::int64_t version, const std::string& title, const std::string& start) {
    return entity_of("habit", kHabit, version,
                     {{"title", title}, {"startDate", start}, {"frequency", "daily"}});
}

// Habit and status are fixed, so two checks with the same date but different ids stand for the
// same day of the same habit.
Entity check(const std::string& id, const std::string& date) {
    return entity_of("habit_check", id, 1,
                     {{"habitId", kHabit}, {"date", date}, {"status", "done"}});
}

// The cursor is the batch's own position. The entities may be empty, which one test uses to have a
// batch refused.
Batch batch(std::int64_t cursor, const std::string& operation_id, std::vector<Entity> entities) {
    Batch out;
    out.cursor = cursor;
    out.operation_id = operation_id;
    out.device_id = kPeer;
    out.entities = std::move(entities);
    return out;
}

// The page's cursor is passed separately and not taken from the last batch, so tests can make the
// two disagree.
PulledChanges page(std::int64_t cursor, std::vector<Batch> batches) {
    PulledChanges out;
    out.cursor = cursor;
    out.changes = std::move(batches);
    return out;
}

// Builds the expected history text through a JSON value, so its members come out sorted by name.
// The entities are those of the batch as received, also when the batch was parked.
std::string download_record(const Batch& applied, bool conflict) {
    return compact_json(json{{"conflict", conflict},
                             {"deviceId", applied.device_id},
                             {"entities", entity_values(applied.entities)},
                             {"kind", "download"}});
}

// Adds the pull itself and several ways to read the database back as text. Helpers work on the
// fixture's own database unless another one is passed in.
class EntityPull : public planning_test::WorkspaceFixture {
  protected:
    // Returns an empty string on success and the error's text otherwise, so one comparison covers
    // both outcomes. The device id passed is this side's.
    std::string pull(const PulledChanges& changes, OpenDatabase* database = nullptr) {
        auto done = apply_pulled_changes(database ? *database : db_, changes, kDevice);
        return done ? "" : done.error().text();
    }
    // Every table but those named, each as dump_rows in rowid order.
    std::string dump(const std::set<std::string>& except = {}, OpenDatabase* database = nullptr) {
        Database& pool = *(database ? database : &db_)->pool;
        std::string out;
        for (const auto& table : store_test::row_values(
                 pool, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            // Skipping is by exact table name, so a misspelled name would leave that table in the
            // comparison.
            if (except.contains(table)) continue;
            out += table + "\n" +
                   store_test::dump_rows(pool, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        }
        return out;
    }
    std::string row(const std::string& query) {
        return store_test::first_row_values(*db_.pool, query);
    }
    std::vector<std::string> rows(const std::string& query) {
        return store_test::row_values(*db_.pool, query);
    }
    json json_of(const std::string& query) { return json::parse(text(query)); }
    // Stores T at version 1, U at version 2 and the cursor 1, as a first pull leaves them.
    void mirror_two_tasks() {
        // ASSERT leaves only this helper, not the calling test; the failure is still recorded.
        ASSERT_EQ(pull(page(1, {batch(1, kOp1, {task(kTaskT, 1, "A"), task(kTaskU, 2, "B")})})),
                  "");
    }
    // Stores a command as if local changes had been prepared for sending. The remote argument goes
    // into the SQL as it is, so callers pass NULL or a literal with its own quotes.
    void pending(const std::string& id, const std::vector<std::string>& change_ids, int blocked,
                 const std::string& remote = "NULL") {
        SyncCommand command;
        command.operation_id = id;
        command.device_id = kDevice;
        for (const auto& change_id : change_ids)
            command.changes.push_back(change_from_entity(task(change_id, 1, "x"), std::nullopt));
        // The payload is set between single quotes without escaping, so ids used here must not
        // contain one.
        sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked,remote) VALUES('" + id +
            "','" + payload::write_text(command) + "'," + std::to_string(blocked) + "," + remote +
            ")");
    }
    // Needs at least one blocked row, since it reads the first one listed.
    std::string blocked_token() {
        auto connection = db_.pool->acquire();
        EXPECT_TRUE(connection.has_value());
        auto listed = list_blocked_entity_operations(*connection);
        EXPECT_TRUE(listed.has_value());
        return (*listed)[0]["token"].get<std::string>();
    }
};

TEST_F(EntityPull, APageMustContinueTheStoredCursor) {
    const std::string fresh = dump();
    // An empty page whose cursor equals the stored one is accepted and counts as a successful
    // contact.
    EXPECT_EQ(pull(page(0, {})), "");
    EXPECT_EQ(row("SELECT cursor FROM lan_entity_state"), "0");
    EXPECT_TRUE(std::regex_match(text("SELECT last_success FROM lan_entity_state"), kTimePattern));
    // Clearing the time again lets the full dump show that nothing else was written.
    sql("UPDATE lan_entity_state SET last_success=NULL");
    EXPECT_EQ(dump(), fresh);

    // With 7 stored, the next batch has to carry 8.
    sql("UPDATE lan_entity_state SET cursor=7");
    const std::string before = dump();
    // An empty page may not move from 7 to 8, and a first batch at 9 leaves 8 out. A batch without
    // entities is refused even at the right cursor. In the last case batch 8 follows correctly,
    // but the page claims 9.
    const std::vector<std::pair<PulledChanges, std::string>> refused = {
        {page(8, {}), kCursorInvalid},
        {page(9, {batch(9, kOp1, {task(kTaskT, 1, "A")})}), kCursorNotContiguous},
        {page(8, {batch(8, kOp1, {})}), kCursorNotContiguous},
        // The second batch fails the page, so the first one is not kept either.
        {page(10,
              {batch(8, kOp1, {task(kTaskT, 1, "A")}), batch(10, kOp2, {task(kTaskU, 1, "B")})}),
         kCursorNotContiguous},
        {page(9, {batch(8, kOp1, {task(kTaskT, 1, "A")})}), kCursorInvalid},
    };
    for (const auto& [changes, text] : refused) {
        EXPECT_EQ(pull(changes), text);
        // Nothing at all may change, not even last_success, because the state row is part of this
        // dump.
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(EntityPull, ABatchAtTheMirrorsVersionsOnlyRecordsItsHistory) {
    mirror_two_tasks();
    const std::set<std::string> bookkeeping = {"lan_entity_history", "lan_entity_state"};
    const std::string before = dump(bookkeeping);
    // T at its mirrored version, U below it: neither is newer.
    const Batch again = batch(2, kOp2, {task(kTaskT, 1, "changed"), task(kTaskU, 1, "older")});
    ASSERT_EQ(pull(page(2, {again})), "");
    // The entity at T's version has another title and is still passed over: the version alone
    // decides, not the content.
    EXPECT_EQ(dump(bookkeeping), before);
    // Being passed over is not a conflict, and the record keeps the entities as they arrived.
    EXPECT_EQ(text("SELECT payload FROM lan_entity_history WHERE id='" + std::string(kOp2) + "'"),
              download_record(again, false));
    EXPECT_TRUE(std::regex_match(
        text("SELECT occurred_at FROM lan_entity_history WHERE id='" + std::string(kOp2) + "'"),
        kTimePattern));
    EXPECT_EQ(row("SELECT cursor FROM lan_entity_state"), "2");

    // The same operation delivered once more changes nothing but the state row.
    const std::string delivered = dump({"lan_entity_state"});
    // The operation id stays the same and only the cursor goes from 2 to 3. The history row must
    // keep its first time and payload.
    Batch repeated = again;
    repeated.cursor = 3;
    ASSERT_EQ(pull(page(3, {repeated})), "");
    EXPECT_EQ(dump({"lan_entity_state"}), delivered);
}

// The history text is written straight from the entities; it must be the compact text of the
// record's value tree, whatever the entities hold.
TEST_F(EntityPull, TheHistoryRecordIsTheTextOfItsValueTree) {
    Entity odd = task(kTaskT, 2, "引号\" 反斜杠\\ 换行\n\t\u0001 😀", "n\u007f");
    odd.data["estimate"] = 1.5;
    // Number forms where two writers could differ: a large float, negative zero, a value near the
    // int64 minimum and the largest uint64.
    odd.data["weights"] = json::array({1e20, -0.0, 0.1, -9223372036854775807LL, 18446744073709551615ULL});
    odd.data["nested"] = json::parse(R"({"z":{"b":[true,false,null],"a":""},"a":{}})");
    odd.deleted = true;
    // Has fewer members than the task helper gives, so the text cannot depend on a fixed set of
    // them.
    Entity bare = entity_of("task", kTaskU, 1, {{"title", "B"}});
    // The id is invalid and the data is null, so its batch is parked. Its record must still hold
    // both entities in full.
    Entity refused = entity_of("task", "x", 1, nullptr);
    Batch applied = batch(1, kOp1, {odd, bare});
    // The quote in the device id has to be escaped as well, not only the text within the entities.
    applied.device_id = "设备\"1";
    const Batch parked = batch(2, kOp2, {refused, task(kTaskV, 1, "C")});
    ASSERT_EQ(pull(page(2, {applied, parked})), "");
    EXPECT_EQ(text("SELECT payload FROM lan_entity_history WHERE id='" + std::string(kOp1) + "'"),
              download_record(applied, false));
    EXPECT_EQ(text("SELECT payload FROM lan_entity_history WHERE id='" + std::string(kOp2) + "'"),
              download_record(parked, true));
}

// A three-way merge by member. From the base A and n0 the service changes the title to A2 and the
// local edit changes the notes to n1, so the row ends as A2 and n1.
TEST_F(EntityPull, TheServicesChangeAndTheUnsentLocalEditBothStay) {
    mirror_two_tasks();
    sql(std::string("UPDATE tasks SET notes='n1' WHERE id='") + kTaskT + "'");
    const Entity service = task(kTaskT, 2, "A2");
    ASSERT_EQ(pull(page(2, {batch(2, kOp2, {service})})), "");

    EXPECT_EQ(row(std::string("SELECT title,notes FROM tasks WHERE id='") + kTaskT + "'"), "A2|n1");
    // The mirror holds the service's copy as sent, not the merged row, because later versions are
    // compared with it.
    EXPECT_EQ(row(std::string("SELECT version,data FROM lan_entities WHERE id='") + kTaskT + "'"),
              "2|" + compact_json(service.data));
    // The kept form takes over the new title but stays at n0 for the notes. The row's n1 still
    // differs from it, which is how the edit remains visible as unsent.
    const json kept =
        json_of(std::string("SELECT local_data FROM lan_entities WHERE id='") + kTaskT + "'");
    EXPECT_EQ(kept["data"]["title"], "A2");
    EXPECT_EQ(kept["data"]["notes"], "n0");
    // Different members were changed, so there is nothing to settle and no operation is blocked.
    EXPECT_EQ(row(std::string("SELECT count(*) FROM lan_entity_pending")), "0");
}

// Runs twice: first with a local operation for T already prepared, then with only the edited row.
// The first must block the existing operation, the second has to create one.
TEST_F(EntityPull, AMemberChangedOnBothSidesParksTheBatch) {
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared);
        ASSERT_EQ(pull(page(1, {batch(1, kOp1, {task(kTaskT, 1, "A"), task(kTaskU, 1, "B")})})),
                  "");
        sql(std::string("UPDATE tasks SET title='local' WHERE id='") + kTaskT + "'");
        if (prepared) pending(kLocalOp, {kTaskT}, 0);
        // Concerns V, which the batch does not touch, so it must stay unblocked and without a
        // message.
        pending("unrelated", {kTaskV}, 0);
        const std::set<std::string> untouched = {"lan_entity_history", "lan_entity_state",
                                                 "lan_entity_pending"};
        const std::string before = dump(untouched);
        // U has no local edit and could be applied alone, yet it waits with T because a batch is
        // never applied in part.
        const Batch colliding = batch(2, kOp2, {task(kTaskT, 2, "service"), task(kTaskU, 2, "B2")});
        ASSERT_EQ(pull(page(2, {colliding})), "");

        EXPECT_EQ(dump(untouched), before);
        EXPECT_EQ(
            text("SELECT payload FROM lan_entity_history WHERE id='" + std::string(kOp2) + "'"),
            download_record(colliding, true));
        // The cursor passes the parked batch, so later pulls continue after it and its content
        // survives here only in the pending and history rows.
        EXPECT_EQ(row("SELECT cursor FROM lan_entity_state"), "2");
        EXPECT_EQ(row("SELECT blocked,message='' FROM lan_entity_pending WHERE "
                      "operation_id='unrelated'"),
                  "0|1");
        const auto blocked = rows(
            "SELECT operation_id,remote,message FROM lan_entity_pending "
            "WHERE blocked=1");
        ASSERT_EQ(blocked.size(), 1u);
        // The blocked row carries every entity of the batch, including U, which did not collide.
        const std::string tail =
            "|" + payload::write_text(colliding.entities) + "|" + kBothSidesChanged;
        if (prepared) {
            EXPECT_EQ(blocked[0], kLocalOp + tail);
        } else {
            // A newly created operation has a random version 4 id, so the test takes it from the
            // row and checks only its form.
            const std::string id = blocked[0].substr(0, blocked[0].find('|'));
            EXPECT_TRUE(std::regex_match(
                id, std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                               "[0-9a-f]{12}$")));
            EXPECT_EQ(blocked[0], id + tail);
            // The local versions of both newer entities, based on their mirrored ones.
            const json command = json_of("SELECT payload FROM lan_entity_pending WHERE blocked=1");
            EXPECT_EQ(command["operationId"], id);
            EXPECT_EQ(command["deviceId"], kDevice);
            ASSERT_EQ(command["changes"].size(), 2u);
            EXPECT_EQ(command["changes"][0]["id"], kTaskT);
            EXPECT_EQ(command["changes"][0]["data"]["title"], "local");
            // The expected version and base data are those of the mirror, version 1 with title A,
            // and not those of the incoming version 2.
            EXPECT_EQ(command["changes"][0]["expectedVersion"], 1);
            EXPECT_EQ(command["changes"][0]["baseData"], task(kTaskT, 1, "A").data);
            EXPECT_EQ(command["changes"][1]["id"], kTaskU);
        }
        // Brings the tables back to the start for the second round. The cursor must return to 0,
        // or the first page of that round would be refused.
        sql("DELETE FROM tasks; DELETE FROM lan_entities; DELETE FROM lan_entity_local;"
            "DELETE FROM lan_entity_pending; DELETE FROM lan_entity_history;"
            "UPDATE lan_entity_state SET cursor=0");
    }
}

// Both ids name the same habit on the same day, and the tables hold one entry for that. The batch
// is parked instead of adding a second entry or replacing the first.
TEST_F(EntityPull, AHabitCheckHeldLocallyUnderAnotherIdParksTheBatch) {
    ASSERT_EQ(pull(page(1, {batch(1, kOp1,
                                  {habit(1, "H", "2024-01-01"), check(kCheckOne, "2024-01-02")})})),
              "");
    ASSERT_EQ(
        pull(page(
            2, {batch(2, kOp2, {habit(2, "H2", "2024-01-01"), check(kCheckTwo, "2024-01-02")})})),
        "");
    // The habit itself was free of conflict, but its new name has to wait together with the check.
    EXPECT_EQ(row(std::string("SELECT name FROM habits WHERE id='") + kHabit + "'"), "H");
    EXPECT_EQ(row("SELECT count(*) FROM habit_entries"), "1");
    const json command = json_of("SELECT payload FROM lan_entity_pending WHERE blocked=1");
    ASSERT_EQ(command["changes"].size(), 2u);
    EXPECT_EQ(command["changes"][0]["id"], kHabit);
    // The command names the local check's id, not the incoming one, so the held entry was found by
    // its habit and date.
    EXPECT_EQ(command["changes"][1]["id"], kCheckOne);
    EXPECT_EQ(command["changes"][1]["expectedVersion"], 1);
    EXPECT_EQ(text("SELECT message FROM lan_entity_pending"), kBothSidesChanged);
}

// The batches fail for reasons that lie in themselves, not in local edits. Each is parked with its
// own text and the batches after it are still processed.
TEST_F(EntityPull, ABatchThatCannotBeAppliedIsParkedWithItsText) {
    auto copy = dir_ / "copy.db";
    // Copies the database before anything is pulled, so that the copy can later receive the good
    // batch alone.
    sql("VACUUM INTO '" + copy.string() + "'");
    const Batch first = batch(1, kOp1, {habit(1, "H", "2024-06-01"), task(kTaskT, 1, "A")});
    // The check is dated 2024-01-01, before the habit starts on 2024-06-01. The task in front of
    // it is valid and must be undone with it.
    const Batch early = batch(2, kOp2, {task(kTaskU, 1, "B"), check(kCheckOne, "2024-01-01")});
    // Again a valid task comes first, so the invalid id is met after work may already have been
    // done.
    const Batch named = batch(3, kOp3, {task(kTaskV, 1, "C"), task("x", 1, "bad")});
    ASSERT_EQ(pull(page(3, {first, early, named})), "");

    EXPECT_EQ(rows("SELECT message,remote FROM lan_entity_pending ORDER BY rowid"),
              (std::vector<std::string>{
                  std::string("打卡缺少生效习惯规则|") + payload::write_text(early.entities),
                  std::string("无效同步实体标识|") + payload::write_text(named.entities)}));
    // The commands hold no changes, as none of these entities exists locally. The rows are there
    // for their message and the service's copies.
    EXPECT_EQ(rows("SELECT blocked,json_array_length(payload,'$.changes') FROM "
                   "lan_entity_pending"),
              (std::vector<std::string>{"1|0", "1|0"}));
    // SQLite's json_extract returns JSON false and true as 0 and 1, so only the first batch is
    // recorded without conflict.
    EXPECT_EQ(rows("SELECT json_extract(payload,'$.conflict') FROM lan_entity_history "
                   "ORDER BY rowid"),
              (std::vector<std::string>{"0", "1", "1"}));
    EXPECT_EQ(row("SELECT cursor FROM lan_entity_state"), "3");

    auto alone = open_local_database(copy);
    ASSERT_TRUE(alone.has_value()) << alone.error().text();
    ASSERT_EQ(pull(page(1, {first}), &*alone), "");
    const std::set<std::string> bookkeeping = {"lan_entity_history", "lan_entity_pending",
                                               "lan_entity_state"};
    // Outside the bookkeeping tables both databases must be equal, which proves that the two
    // parked batches left nothing half written.
    EXPECT_EQ(dump(bookkeeping), dump(bookkeeping, &*alone));
}

// The operation for U is blocked already, so the new batch is merged into its stored copies
// instead of blocking a second one.
TEST_F(EntityPull, AConflictAlreadyBlockedKeepsTheServiceCopiesOfEarlierBatches) {
    ASSERT_EQ(pull(page(1, {batch(1, kOp1, {task(kTaskU, 3, "B")})})), "");
    sql(std::string("UPDATE tasks SET title='local' WHERE id='") + kTaskU + "'");
    const std::vector<Entity> earlier = {task(kTaskT, 2, "A"), task(kTaskU, 3, "B")};
    // The remote text is passed with its own quotes, because the helper puts it into the SQL
    // unchanged.
    pending(kLocalOp, {kTaskU}, 1, "'" + payload::write_text(earlier) + "'");
    const std::string token = blocked_token();

    ASSERT_EQ(pull(page(2, {batch(2, kOp2, {task(kTaskU, 4, "B4"), task(kTaskV, 1, "C")})})), "");
    // T is kept from the earlier copies, U goes from version 3 to 4 in its old place, and V is
    // added at the end. Dropping T here would lose an entity whose batch the cursor has already
    // passed.
    const std::vector<Entity> merged = {task(kTaskT, 2, "A"), task(kTaskU, 4, "B4"),
                                        task(kTaskV, 1, "C")};
    EXPECT_EQ(row("SELECT remote,message FROM lan_entity_pending"),
              payload::write_text(merged) + "|" + kBothSidesChanged);
    // The token changes with the merged copies, so one read before this pull no longer matches the
    // blocked operation.
    EXPECT_NE(blocked_token(), token);
}

TEST_F(EntityPull, AnUnreadablePendingPayloadFailsTheWholePage) {
    mirror_two_tasks();
    sql(std::string("UPDATE tasks SET title='local' WHERE id='") + kTaskT + "'");
    // The payload is cut off after its first brace. It does no harm until a conflict makes the
    // pull read the pending operations.
    sql("INSERT INTO lan_entity_pending(operation_id,payload) VALUES('broken','{')");
    const std::string before = dump();
    // Taken from the decoder itself, so the test follows its wording.
    const std::string reader = payload::decode_text<SyncCommand>("{").error();
    // The batches at 2 and 3 could be applied; only the one at 4 collides with the local title.
    // All three share a transaction, so the failure undoes the first two as well.
    EXPECT_EQ(pull(page(4, {batch(2, kOp2, {task(kTaskV, 1, "C")}),
                            batch(3, kOp3, {task(kTaskU, 3, "B3")}),
                            batch(4, kLocalOp, {task(kTaskT, 2, "service")})})),
              reader);
    EXPECT_EQ(dump(), before);
}

// A page longer than asked for is brought in 25 batches to a transaction: a failure keeps the
// transactions before it, each with the cursor of its last batch.
// `count` batches from cursor `first` on, each bringing one new task titled "<title> <i>";
// `tag` (one hex digit) keeps their ids apart from other runs'.
std::vector<Batch> new_task_batches(char tag, std::int64_t first, int count,
                                    const std::string& title) {
    // Cursors run without a gap from the first one, so the page's cursor has to be first + count -
    // 1. Starting at 2 with 59 batches, that is 60.
    std::vector<Batch> out;
    for (int i = 0; i < count; ++i) {
        char id[40];
        // The tag and the number padded to 12 digits always give 36 characters, which fits the
        // buffer with its closing zero.
        std::snprintf(id, sizeof id, "%c2222222-2222-4222-8222-%012d", tag, i);
        char op[40];
        std::snprintf(op, sizeof op, "%c3333333-3333-4333-8333-%012d", tag, i);
        out.push_back(batch(first + i, op, {task(id, 1, title + " " + std::to_string(i))}));
    }
    return out;
}

TEST_F(EntityPull, ALongPageCommitsEveryTwentyFiveBatchesInOrder) {
    mirror_two_tasks();
    // The 59 batches fall into transactions of 25, 25 and 9, so both full groups and a short last
    // one are covered.
    ASSERT_EQ(pull(page(60, new_task_batches('a', 2, 59, "new"))), "");
    EXPECT_EQ(row("SELECT cursor FROM lan_entity_state"), "60");
    EXPECT_EQ(row("SELECT count(*) FROM tasks WHERE title LIKE 'new %'"), "59");

    // Past the first transaction, a batch that must be parked meets an unreadable pending row.
    sql(std::string("UPDATE tasks SET title='local' WHERE id='") + kTaskT + "'");
    // The 30 new tasks do not collide and never need this row; the batch added at 91 does.
    sql("INSERT INTO lan_entity_pending(operation_id,payload) VALUES('broken','{')");
    std::vector<Batch> more = new_task_batches('b', 61, 30, "more");
    more.push_back(batch(91, kLocalOp, {task(kTaskT, 2, "service")}));
    EXPECT_NE(pull(page(91, more)), "");
    // The first transaction covers cursors 61 to 85 and stays. The second one starts at 86 and is
    // undone by the failure at 91, although its tasks up to 90 were fine.
    EXPECT_EQ(row("SELECT cursor FROM lan_entity_state"), "85");
    // Of the 30 new tasks the 25 from the committed transaction remain, in step with the cursor. A
    // retry can therefore go on from 86.
    EXPECT_EQ(row("SELECT count(*) FROM tasks WHERE title LIKE 'more %'"), "25");
}

// A history row does not mark an operation as done: the task is still created because its version
// is new here. The older row keeps its time and payload and is not overwritten.
TEST_F(EntityPull, AnOperationWithHistoryIsAppliedAndItsRowKept) {
    sql(std::string("INSERT INTO lan_entity_history(id,occurred_at,payload) VALUES('") + kOp1 +
        "','then','{}')");
    ASSERT_EQ(pull(page(1, {batch(1, kOp1, {task(kTaskT, 1, "A")})})), "");
    EXPECT_EQ(row(std::string("SELECT title FROM tasks WHERE id='") + kTaskT + "'"), "A");
    EXPECT_EQ(rows("SELECT id,occurred_at,payload FROM lan_entity_history"),
              std::vector<std::string>{std::string(kOp1) + "|then|{}"});
}

// The status that this side derived is missing from the peer's copy. That difference must not be
// taken for a local edit, or the batch would be parked.
TEST_F(EntityPull, ACaptureClarifiedByAPeerThatSendsOnlyItsStateIsProcessedHere) {
    ASSERT_EQ(pull(page(1, {batch(1, kOp1,
                                  {entity_of("capture", kCapture, 1,
                                             {{"rawText", "a"}, {"state", "pending"}})})})),
              "");
    // The kept form now carries the status "inbox" derived here; the peer sends none.
    Entity made = task(kTaskT, 1, "A");
    // Ties the task to its capture; the capture's outputs name the same task in turn, and both
    // arrive in one batch.
    made.data["sourceCaptureId"] = kCapture;
    const json outputs = json::array({json{{"id", kTaskT}, {"kind", "task"}, {"version", 1}}});
    const Entity processed = entity_of("capture", kCapture, 2,
                                       {{"rawText", "a"},
                                        {"state", "processed"},
                                        {"outputs", outputs},
                                        {"resolutionId", kResolution}});
    ASSERT_EQ(pull(page(2, {batch(2, kOp2, {made, processed})})), "");
    // The peer's resolution id is taken over, so both devices refer to the same resolution.
    EXPECT_EQ(row("SELECT state,resolution_id FROM captures"),
              std::string("processed|") + kResolution);
    // One resolution that has not been undone must exist, so the change of state also created its
    // record.
    EXPECT_EQ(row("SELECT count(*) FROM resolutions WHERE undone_at IS NULL"), "1");
    // No pending row means that the batch was applied and not set aside as a conflict.
    EXPECT_EQ(row("SELECT count(*) FROM lan_entity_pending"), "0");
}

}  // namespace
