// Preparing the outgoing entity operation of a pass and settling a receipt, on a migrated
// workspace opened by the open step.
#include "store/lan/entity_uploads.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/json_values.h"
#include "store/planning/planning_fixture.h"

namespace {

using nlohmann::json;

constexpr const char* kDevice = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
// The task ids sort A, B, C as text, which the tests on change order rely on.
constexpr const char* kTaskA = "aaaaaaaa-0000-4000-8000-000000000001";
constexpr const char* kTaskB = "bbbbbbbb-0000-4000-8000-000000000002";
constexpr const char* kTaskC = "cccccccc-0000-4000-8000-000000000003";
constexpr const char* kCapture = "5eeeeeee-0000-4000-8000-000000000005";
// Serves as the update time in receipts. It differs from the creation times used here, so a mirror
// row that carries it must have been written from a receipt.
constexpr const char* kAccepted = "2024-06-01T00:00:00Z";

// Success reads as empty text, so a comparison that fails prints the actual error.
std::string text_of(const StoreResult<void>& result) {
    return result ? std::string() : result.error().text();
}

// The tests edit native rows with SQL, let the preparation record an operation, and then settle it
// with a receipt. The mirror row of an entity holds two things: data, the content last agreed with
// the service, and local_data, the local form kept at that time. A difference from the kept form
// is what makes an entity part of the next operation.
class EntityUploads : public planning_test::WorkspaceFixture {
  protected:
    // Mirrors every exported entity at version 1 and keeps its local form, as after a
    // completed sync.
    void in_step() {
        // The mirror rows must be written first, because the kept form is a column of those rows.
        // After this the preparation finds nothing to send until a test edits something.
        on_connection([](Connection& connection) -> StoreResult<void> {
            std::set<std::string> ids;
            for (auto& [id, entity] : TRY(export_lan_entities(connection))) {
                entity.version = 1;
                TRY(upsert_lan_entity(connection, entity));
                ids.insert(id);
            }
            return set_entity_local_data(connection, ids);
        });
    }
    template <class Work>
    void on_connection(Work work) {
        // The function returns void because ASSERT macros leave with a bare return; work hands out
        // results through its captures. The connection is held until the function ends.
        auto connection = db_.pool->acquire();
        ASSERT_TRUE(connection.has_value());
        auto done = work(*connection);
        ASSERT_TRUE(done.has_value()) << done.error().text();
    }
    // The exported entity of `id`, as it would be mirrored at `version`.
    void mirror(const std::string& id, std::int64_t version) {
        on_connection([&](Connection& connection) -> StoreResult<void> {
            // An id that is not exported makes at throw, so the task has to be added first.
            Entity entity = TRY(export_lan_entities(connection)).at(id);
            entity.version = version;
            // Differs from the creation time in the native rows, so a test can tell whether a
            // change took its time from the mirror or from the export.
            entity.created_at = "2023-01-01T00:00:00Z";
            return upsert_lan_entity(connection, entity);
        });
    }
    StoreResult<std::vector<SyncCommand>> prepare() {
        return prepare_entity_operations(db_, kDevice);
    }
    // The one operation the preparation recorded, which it also answers as stored.
    SyncCommand prepared() {
        // Requires the table to hold exactly one row afterwards, so it does not suit tests that
        // put in pending operations of their own; those call prepare and read the table.
        auto batch = prepare();
        // The streamed error is evaluated when the check fails, so reading it after a success does
        // not occur.
        EXPECT_TRUE(batch.has_value()) << batch.error().text();
        EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 1);
        const std::string stored = text("SELECT payload FROM lan_entity_pending");
        if (!batch || batch->size() != 1) {
            ADD_FAILURE() << "expected the recorded operation in the answer";
            // An empty command lets the test go on to its own failures; ASSERT cannot be used in a
            // function that returns a value.
            return SyncCommand{};
        }
        // The answered command, written again, must give the stored text byte for byte, so what is
        // sent equals what is recorded.
        EXPECT_EQ(payload::write_text(batch->front()), stored);
        return batch->front();
    }
    void pending(const std::string& id, const std::string& entity_id, int blocked = 0) {
        // The smallest readable command: one change without data. It is enough for tests that look
        // at order or at which entity ids are taken.
        const SyncCommand command{
            id,
            kDevice,
            {Change{entity_id, "task", std::nullopt, json{}, false, kAccepted, std::nullopt}}};
        sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked) VALUES('" + id + "','" +
            payload::write_text(command) + "'," + std::to_string(blocked) + ")");
    }
    // What the service answers for a command it accepted as sent.
    static EntityReceipt accepted(const SyncCommand& command) {
        EntityReceipt receipt{{}, "g1"};
        for (const auto& change : command.changes) {
            // The service moves the version on by one: an expected version of 5 gives 6, and a
            // change without one gives 1. Data and the deleted mark are returned as sent.
            receipt.entities.push_back(Entity{change.id, change.kind,
                                              change.expected_version.value_or(0) + 1, change.data,
                                              change.deleted, change.created_at, kAccepted});
        }
        return receipt;
    }
    StoreResult<void> settle(const SyncCommand& command, const EntityReceipt& receipt) {
        // The generation passed here equals the one accepted writes, so a receipt passes that
        // check unless a test changes it.
        return apply_upload_receipt(db_, command, receipt, "g1");
    }
    std::string dump() {
        std::string out;
        // Taken before and after a refused step, this text shows whether any row of these six
        // tables was altered. Reading in rowid order keeps the two texts comparable.
        for (const char* table : {"tasks", "captures", "lan_entities", "lan_entity_pending",
                                  "lan_entity_history", "lan_pending"})
            out += store_test::dump_rows(*db_.pool,
                                         std::string("SELECT * FROM ") + table + " ORDER BY rowid");
        return out;
    }
    json mirror_data(const std::string& id) {
        return json::parse(text("SELECT data FROM lan_entities WHERE id='" + id + "'"));
    }
    // The kept form wraps the content in an object with kind, deleted and data, so it is one level
    // deeper than the mirror's data.
    json local_data(const std::string& id) {
        return json::parse(text("SELECT local_data FROM lan_entities WHERE id='" + id + "'"));
    }
};

TEST_F(EntityUploads, AnswersTheTenOldestSendableOperationsWithoutANewOne) {
    in_step();
    pending("op-blocked", kTaskA, 1);
    // Two-digit numbers make text order and insertion order agree. The blocked row is older than
    // these twelve and must still be passed over.
    for (int i = 10; i < 22; ++i) pending("op-" + std::to_string(i), kTaskA);
    auto batch = prepare();
    ASSERT_TRUE(batch.has_value()) << batch.error().text();
    std::vector<std::string> ids;
    for (const auto& command : *batch) ids.push_back(command.operation_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"op-10", "op-11", "op-12", "op-13", "op-14", "op-15",
                                             "op-16", "op-17", "op-18", "op-19"}));
    // One blocked and twelve sendable rows make 13, so answering the batch neither stored nor
    // removed an operation.
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 13);
}

TEST_F(EntityUploads, RecordsEveryChangedEntityInIdOrderAsOneOperation) {
    for (const char* id : {kTaskA, kTaskB, kTaskC}) add_task(id);
    in_step();
    // The edits run C, A, B, so the order expected below cannot come from the order of the
    // updates.
    for (const char* id : {kTaskC, kTaskA, kTaskB})
        sql(std::string("UPDATE tasks SET title='edited' WHERE id='") + id + "'");
    const SyncCommand command = prepared();
    std::vector<std::string> ids;
    for (const auto& change : command.changes) ids.push_back(change.id);
    EXPECT_EQ(ids, (std::vector<std::string>{kTaskA, kTaskB, kTaskC}));
    EXPECT_EQ(command.device_id, kDevice);
    // A lowercase version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        command.operation_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                         "[0-9a-f]{12}")));
    EXPECT_EQ(text("SELECT payload FROM lan_entity_pending"), payload::write_text(command));
    // quote turns an empty text into two quote marks and NULL into the word NULL, so this tells an
    // empty message from a missing one.
    EXPECT_EQ(text("SELECT blocked||','||(remote IS NULL)||','||quote(message) FROM "
                   "lan_entity_pending"),
              "0,1,''");
}

TEST_F(EntityUploads, BuildsEachChangeFromTheExportAndTheMirror) {
    add_task(kTaskA);
    add_task(kTaskB);
    add_task(kTaskC);
    in_step();
    // Version 5 and the creation time of 2023 now stand in the mirror alone, so finding them in
    // the change proves where they came from.
    mirror(kTaskA, 5);
    sql(std::string("UPDATE tasks SET deleted_at='2024-05-02T00:00:00Z' WHERE id='") + kTaskA +
        "'");
    mirror(kTaskB, 1);
    // A mirror row at version 0 still supplies the base data, but gives no expected version.
    sql(std::string("UPDATE lan_entities SET version=0 WHERE id='") + kTaskB + "'");
    sql(std::string("UPDATE tasks SET title='edited' WHERE id='") + kTaskB + "'");
    sql(std::string("DELETE FROM lan_entities WHERE id='") + kTaskC + "'");
    // Read before the preparation, since the base must be the mirror as it stood while the native
    // row was already edited.
    const json mirrored_a = mirror_data(kTaskA);
    const json mirrored_b = mirror_data(kTaskB);
    const SyncCommand command = prepared();
    ASSERT_EQ(command.changes.size(), 3u);
    const Change& deleted = command.changes[0];
    EXPECT_TRUE(deleted.deleted);
    EXPECT_EQ(deleted.expected_version, 5);
    // For an entity with a mirror row the creation time comes from the mirror; the unmirrored task
    // below takes its time from the export.
    EXPECT_EQ(deleted.created_at, "2023-01-01T00:00:00Z");
    ASSERT_TRUE(deleted.base_data.has_value());
    EXPECT_TRUE(payload::json_value_eq(*deleted.base_data, mirrored_a));
    const Change& unacknowledged = command.changes[1];
    EXPECT_EQ(unacknowledged.expected_version, std::nullopt);
    ASSERT_TRUE(unacknowledged.base_data.has_value());
    EXPECT_TRUE(payload::json_value_eq(*unacknowledged.base_data, mirrored_b));
    // Neither a mirror row nor a kept form: written with a null expected version, no base.
    const Change& fresh = command.changes[2];
    EXPECT_EQ(fresh.id, kTaskC);
    EXPECT_EQ(fresh.expected_version, std::nullopt);
    EXPECT_FALSE(fresh.base_data.has_value());
    EXPECT_EQ(fresh.created_at, "2026-01-01T00:00:00Z");
    // The missing version is written out as null and not left out of the payload.
    EXPECT_NE(payload::write_text(command).find(R"("expectedVersion":null)"), std::string::npos);
}

TEST_F(EntityUploads, ComparesKeptFormsAsJsonValues) {
    add_task(kTaskA);
    add_task(kTaskB);
    in_step();
    // Member order does not matter; an integer never equals a float.
    const json kept = local_data(kTaskA);
    // Built by hand because the JSON library sorts members when it dumps an object. Walking data
    // backwards gives the same value with its members reversed.
    std::string reordered = "{\"kind\":" + kept["kind"].dump() + ",\"deleted\":false,\"data\":{";
    const json& data = kept["data"];
    for (auto member = data.rbegin(); member != data.rend(); ++member) {
        if (member != data.rbegin()) reordered += ",";
        reordered += json(member.key()).dump() + ":" + member.value().dump();
    }
    reordered += "}}";
    sql("UPDATE lan_entities SET local_data='" + reordered + "' WHERE id='" + kTaskA + "'");
    json floated = local_data(kTaskB);
    ASSERT_EQ(floated["data"]["desktop"]["priority_level"].dump(), "4");
    // The library's own comparison treats 4 and 4.0 as equal, so this difference is seen only by a
    // stricter one. No task is edited: the changed number type alone must make B count as changed.
    floated["data"]["desktop"]["priority_level"] = 4.0;
    sql("UPDATE lan_entities SET local_data='" + floated.dump() + "' WHERE id='" + kTaskB + "'");
    // Confirms that the float survived being stored; as 4 it would make the test pass or fail for
    // the wrong reason.
    ASSERT_EQ(local_data(kTaskB)["data"]["desktop"]["priority_level"].dump(), "4.0");
    const SyncCommand command = prepared();
    ASSERT_EQ(command.changes.size(), 1u);
    EXPECT_EQ(command.changes[0].id, kTaskB);
}

TEST_F(EntityUploads, LeavesOutEntitiesOfAnyPendingOperation) {
    add_task(kTaskA);
    add_task(kTaskB);
    add_task(kTaskC);
    in_step();
    for (const char* id : {kTaskA, kTaskB, kTaskC})
        sql(std::string("UPDATE tasks SET title='edited' WHERE id='") + id + "'");
    // A waits in a sendable operation and B in a blocked one. Both are held back, so the same
    // entity is never in two recorded operations here.
    pending("op-open", kTaskA);
    pending("op-blocked", kTaskB, 1);
    ASSERT_TRUE(prepare().has_value());
    // The new operation has a UUID, whose hexadecimal digits cannot start with op-, so this filter
    // leaves the one just recorded.
    auto payload =
        text("SELECT payload FROM lan_entity_pending WHERE operation_id NOT LIKE 'op-%'");
    auto command = payload::decode_text<SyncCommand>(payload);
    ASSERT_TRUE(command.has_value()) << payload;
    ASSERT_EQ(command->changes.size(), 1u);
    EXPECT_EQ(command->changes[0].id, kTaskC);
}

TEST_F(EntityUploads, MirrorsCaptureShadowsWithoutAMirrorRow) {
    in_step();
    sql(std::string("INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES('") + kCapture +
        "','$OWNER','原文','2024-05-01T08:00:00+00:00')");
    // Three situations: a shadow with a native capture, a shadow without one, and a shadow whose
    // mirror row already exists at a later version.
    const std::string orphan = "5eeeeeee-0000-4000-8000-000000000006";
    const std::string mirrored = "5eeeeeee-0000-4000-8000-000000000007";
    sql(std::string("INSERT INTO lan_shadow(id,version,raw_text,deleted) VALUES('") + kCapture +
        "',4,'原文',0),('" + orphan + "',2,'孤',1),('" + mirrored + "',3,'旧',0)");
    sql("INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at) VALUES('" +
        mirrored + "','capture',9,'{\"rawText\":\"新\"}',0,'2024-01-01T00:00:00Z'," +
        "'2024-01-01T00:00:00Z')");
    const SyncCommand command = prepared();
    const std::string columns =
        "SELECT id,kind,version,data,deleted,created_at,updated_at,local_data IS NULL FROM "
        "lan_entities WHERE id='";
    // The creation time comes from the native capture. The update time is the epoch, as the shadow
    // has none, and local_data stays NULL because no local form has been kept yet.
    EXPECT_EQ(store_test::first_row_values(*db_.pool, columns + kCapture + "'"),
              std::string(kCapture) +
                  "|capture|4|{\"rawText\":\"原文\"}|0|2024-05-01T08:00:00+00:00|"
                  "1970-01-01T00:00:00Z|1");
    // With no native capture the creation time falls back to the epoch too. The shadow's deleted
    // mark is carried over.
    EXPECT_EQ(store_test::first_row_values(*db_.pool, columns + orphan + "'"),
              orphan +
                  "|capture|2|{\"rawText\":\"孤\"}|1|1970-01-01T00:00:00Z|"
                  "1970-01-01T00:00:00Z|1");
    // The existing row keeps version 9 and its newer text; the older shadow must not replace it.
    EXPECT_EQ(store_test::first_row_values(*db_.pool, columns + mirrored + "'"),
              mirrored +
                  "|capture|9|{\"rawText\":\"新\"}|0|2024-01-01T00:00:00Z|"
                  "2024-01-01T00:00:00Z|1");
    const auto change = std::find_if(command.changes.begin(), command.changes.end(),
                                     [](const Change& c) { return c.id == kCapture; });
    ASSERT_NE(change, command.changes.end());
    // The new mirror row is used in the same preparation: the shadow's version becomes the
    // expected version and its text the base. The capture is sent although its raw text equals the
    // shadow's.
    EXPECT_EQ(change->expected_version, 4);
    ASSERT_TRUE(change->base_data.has_value());
    EXPECT_EQ(compact_json(*change->base_data), R"({"rawText":"原文"})");
}

TEST_F(EntityUploads, KeepsOneAtomicOperationOfAtMostTenThousandChanges) {
    in_step();
    // This shadow has no native capture, yet it adds one change to the count.
    sql("INSERT INTO lan_shadow(id,version,raw_text,deleted) VALUES('" + std::string(kCapture) +
        "',4,'原文',0)");
    // The recursion yields 1 to 9999, and printf pads each number to twelve digits so that the ids
    // have the shape of a UUID.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<9999) "
        "INSERT INTO tasks(id,owner_id,title,status,source,created_at) SELECT "
        "printf('00000000-0000-4000-8000-%012d',i),'$OWNER','t','todo','temporary',"
        "'2026-01-01T00:00:00Z' FROM n");
    add_task(kTaskA);  // with the shadow's capture: 10,001 changes
    const std::string before = dump();
    auto refused = prepare();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), kTooManyChanges);
    // The dump includes the mirror, so equality shows that the refusal also took back the row made
    // from the shadow. Nothing is split into a second operation.
    EXPECT_EQ(dump(), before);

    // One task fewer gives 9,999 tasks and the capture, exactly the limit, which is accepted as a
    // single operation.
    sql(std::string("DELETE FROM tasks WHERE id='") + kTaskA + "'");
    auto batch = prepare();
    ASSERT_TRUE(batch.has_value()) << batch.error().text();
    ASSERT_EQ(batch->size(), 1u);
    EXPECT_EQ((*batch)[0].changes.size(), 10000u);
}

TEST_F(EntityUploads, AnUnreadablePendingPayloadFailsTheStep) {
    add_task(kTaskA);
    // The row is blocked and would not be sent, but its payload still has to be read to know which
    // entities it holds. Skipping it could let one of them into a second operation.
    sql("INSERT INTO lan_entity_pending(operation_id,payload,blocked) VALUES('op','nope',1)");
    const std::string before = dump();
    auto failed = prepare();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(), payload::decode_text<SyncCommand>("nope").error());
    EXPECT_EQ(dump(), before);
}

TEST_F(EntityUploads, SettlesAReceiptOfWhatWasSent) {
    add_task(kTaskA);
    add_task(kTaskB);
    // Nothing was mirrored beforehand, so these changes carry no expected version and the receipt
    // brings the entities to version 1.
    const SyncCommand command = prepared();
    const EntityReceipt receipt = accepted(command);
    ASSERT_EQ(text_of(settle(command, receipt)), "");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
    for (const auto& entity : receipt.entities) {
        SCOPED_TRACE(entity.kind + " " + entity.id);
        EXPECT_EQ(store_test::first_row_values(
                      *db_.pool,
                      "SELECT version,updated_at FROM lan_entities WHERE id='" + entity.id + "'"),
                  std::to_string(entity.version) + "|" + kAccepted);
        EXPECT_TRUE(payload::json_value_eq(mirror_data(entity.id), entity.data));
        // The kept form is written from the accepted entity. It has to match the next export, or
        // the same content would be sent again.
        EXPECT_TRUE(payload::json_value_eq(local_data(entity.id), entity_record_json(entity)));
    }
    // The native rows hold what was accepted, so the next pass has nothing to send.
    ASSERT_TRUE(prepare().has_value());
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);

    json entities = json::array();
    for (const auto& entity : receipt.entities) entities.push_back(payload::to_value(entity));
    // The history entry stores the command as sent beside the entities as accepted.
    const json history = {
        {"command", payload::to_value(command)}, {"entities", entities}, {"kind", "upload"}};
    const auto row =
        store_test::row_values(*db_.pool, "SELECT id,occurred_at,payload FROM lan_entity_history");
    ASSERT_EQ(row.size(), 1u);
    const std::string head = command.operation_id + "|";
    ASSERT_EQ(row[0].substr(0, head.size()), head);
    // The time must be in UTC with the offset written as +00:00, and its fraction is either absent
    // or has three, six or nine digits.
    EXPECT_TRUE(std::regex_search(
        row[0], std::regex(R"(^[^|]+\|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?)"
                           R"(\+00:00\|)")));
    // The time contains no bar, so the first bar after the id and its own separator ends it; what
    // follows is the payload, even if that contains bars.
    EXPECT_EQ(row[0].substr(row[0].find('|', head.size()) + 1), compact_json(history));
}

TEST_F(EntityUploads, KeepsAnEarlierHistoryRowOfTheOperation) {
    add_task(kTaskA);
    const SyncCommand command = prepared();
    // A history row under the same operation id must neither be overwritten nor make the settling
    // fail, and the pending operation is still removed.
    sql("INSERT INTO lan_entity_history(id,occurred_at,payload) VALUES('" + command.operation_id +
        "','earlier','{}')");
    ASSERT_EQ(text_of(settle(command, accepted(command))), "");
    EXPECT_EQ(store_test::first_row_values(*db_.pool,
                                           "SELECT occurred_at,payload FROM lan_entity_history"),
              "earlier|{}");
    EXPECT_EQ(number("SELECT count(*) FROM lan_entity_pending"), 0);
}

TEST_F(EntityUploads, PutsBackLocalEditsMadeSinceTheOperationWasRecorded) {
    add_task(kTaskA);
    add_task(kTaskB);
    const SyncCommand command = prepared();
    // Made after the operation was recorded, so the receipt knows nothing of these two changes.
    // Applying the accepted content to the native rows alone would lose the title and bring B
    // back.
    sql(std::string("UPDATE tasks SET title='local edit' WHERE id='") + kTaskA + "'");
    sql(std::string("UPDATE tasks SET deleted_at='2024-05-02T00:00:00Z' WHERE id='") + kTaskB +
        "'");
    const EntityReceipt receipt = accepted(command);
    ASSERT_EQ(text_of(settle(command, receipt)), "");
    EXPECT_EQ(text(std::string("SELECT title FROM tasks WHERE id='") + kTaskA + "'"), "local edit");
    EXPECT_EQ(
        text(std::string("SELECT deleted_at IS NOT NULL FROM tasks WHERE id='") + kTaskB + "'"),
        "1");
    // Picked by id, so the test does not depend on the order of entities in the receipt.
    const Entity& sent_a =
        receipt.entities[0].id == kTaskA ? receipt.entities[0] : receipt.entities[1];
    // Mirror and kept form take the accepted content and not the edit. That leaves a difference
    // from the native row, by which the next preparation finds the edit.
    EXPECT_TRUE(payload::json_value_eq(mirror_data(kTaskA), sent_a.data));
    EXPECT_TRUE(payload::json_value_eq(local_data(kTaskA)["data"], sent_a.data));

    const SyncCommand next = prepared();
    ASSERT_EQ(next.changes.size(), 2u);
    const Change& edit = next.changes[0];
    EXPECT_EQ(edit.id, kTaskA);
    // The follow-up builds on the accepted state: its version is the one just received and its
    // base is the accepted data.
    EXPECT_EQ(edit.expected_version, sent_a.version);
    ASSERT_TRUE(edit.base_data.has_value());
    EXPECT_TRUE(payload::json_value_eq(*edit.base_data, sent_a.data));
    EXPECT_EQ(json_string_field(json_member_or_null(edit.data, "desktop"), "title"), "local edit");
    EXPECT_TRUE(next.changes[1].deleted);
}

TEST_F(EntityUploads, RefusesAReceiptThatDoesNotAnswerTheOperation) {
    add_task(kTaskA);
    add_task(kTaskB);
    const SyncCommand command = prepared();
    const EntityReceipt good = accepted(command);
    // Copies the good receipt and alters the copy, so each case departs from a valid answer in a
    // single respect.
    auto with = [&](auto change) {
        EntityReceipt receipt = good;
        change(receipt);
        return receipt;
    };
    struct Case {
        const char* name;
        EntityReceipt receipt;
        std::string generation;
        std::string text;
    };
    // Repeating one id keeps the count right, so counting alone would not catch it. The unknown
    // parent passes the comparison with the command and is refused later, by the check on the
    // batch, with that check's own message.
    const std::vector<Case> cases = {
        {"another generation", with([](EntityReceipt& r) { r.generation = "g2"; }), "g1",
         kReceiptGenerationChanged},
        {"one entity more", with([&](EntityReceipt& r) { r.entities.push_back(good.entities[0]); }),
         "g1", kReceiptMismatch},
        {"another kind", with([](EntityReceipt& r) { r.entities[0].kind = "project"; }), "g1",
         kReceiptMismatch},
        {"one id twice", with([](EntityReceipt& r) { r.entities[1] = r.entities[0]; }), "g1",
         kReceiptMismatch},
        {"version 0", with([](EntityReceipt& r) { r.entities[1].version = 0; }), "g1",
         kInvalidEntity},
        {"a batch the mirror refuses", with([](EntityReceipt& r) {
             r.entities[1].data["parentId"] = "99999999-0000-4000-8000-000000000009";
         }),
         "g1", kBatchInvalidParent},
    };
    const std::string before = dump();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(apply_upload_receipt(db_, command, c.receipt, c.generation)), c.text);
        // Comparing after each case shows that the refusal wrote nothing, and that the next case
        // starts from the same state.
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(EntityUploads, SettlesOnlyTheCaptureEditsTheReceiptConfirms) {
    sql(std::string("INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES('") + kCapture +
        "','$OWNER','x','2024-05-01T08:00:00+00:00')");
    const SyncCommand command = prepared();
    EntityReceipt receipt = accepted(command);
    ASSERT_EQ(receipt.entities.size(), 1u);
    receipt.entities[0].data["rawText"] = "x";
    // Kept because settling deletes the pending operation, and each round of the loop needs it
    // again.
    const std::string operation = text("SELECT payload FROM lan_entity_pending");
    // The receipt confirms text x, not deleted. An edit is settled when both its text and its
    // deleted mark agree; a difference in either one leaves it waiting.
    for (const auto& [payload, settled] :
         std::vector<std::pair<std::string, bool>>{{R"({"rawText":"x","deleted":false})", true},
                                                   {R"({"rawText":"y","deleted":false})", false},
                                                   {R"({"rawText":"x","deleted":true})", false}}) {
        SCOPED_TRACE(payload);
        sql("DELETE FROM lan_pending");
        sql(std::string("INSERT INTO lan_pending(id,payload) VALUES('") + kCapture + "','" +
            payload + "')");
        // In the first round the operation is still recorded and the insert is ignored; in later
        // rounds it puts back the row that the round before removed.
        sql("INSERT OR IGNORE INTO lan_entity_pending(operation_id,payload) VALUES('" +
            command.operation_id + "','" + operation + "')");
        ASSERT_EQ(text_of(settle(command, receipt)), "");
        EXPECT_EQ(number("SELECT count(*) FROM lan_pending"), settled ? 0 : 1);
    }
}

}  // namespace
