/*
 * Runs whole batches of entities through apply_lan_batch inside a transaction and checks the
 * native rows, the mirror tables, the error text and the ids blamed for a failure. The fixture
 * offers two ways: run looks at the open transaction through a callback and rolls back, and commit
 * keeps a successful batch so that a later one can build on it. Unlike the tests of single
 * entities, these keep triggers and foreign keys active, because suspending and restoring them is
 * part of what is tested. Several tests plant rows with plain SQL first, then send entities that
 * collide with them, often in both orders.
 */
#include "store/entities/entity_batch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz/entity_batch_checks.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/native_row_convert.h"
#include "store/json_values.h"
#include "store/migrations.h"
#include "store/store_fixture.h"

namespace {

using nlohmann::json;

constexpr const char* kOwner = "o";
constexpr const char* kProject = "22222222-2222-4222-8222-222222222222";
constexpr const char* kOtherProject = "22222222-2222-4222-8222-000000000002";
constexpr const char* kHabit = "55555555-5555-4555-8555-555555555555";
constexpr const char* kCreated = "2024-03-05T08:00:00Z";
constexpr const char* kUpdated = "2024-03-06T09:30:00Z";

// Gives readable ids that differ only in the last twelve digits, so uuid(3) ends in 000000000003.
// For the small positive numbers used here they sort as text in number order, which the queries
// with ORDER BY id rely on.
std::string uuid(int n) {
    // A formatted id has 36 characters plus the terminator, so 40 bytes are enough.
    char text[40];
    std::snprintf(text, sizeof text, "aaaaaaaa-0000-4000-8000-%012d", n);
    return text;
}

// Takes the data as a JSON value, not as text, and fixes the version at 3. Tests that send a
// changed entity set the version themselves.
Entity make_entity(const std::string& kind, const std::string& id, json data,
                   bool deleted = false) {
    Entity entity;
    entity.id = id;
    entity.kind = kind;
    entity.version = 3;
    entity.data = std::move(data);
    entity.deleted = deleted;
    entity.created_at = kCreated;
    entity.updated_at = kUpdated;
    return entity;
}

// The title is made from the last two characters of the id, so uuid(1) gives "T 01"; the id must
// have at least two characters. Members in extra are merged over the defaults and replace those of
// the same name.
Entity task_entity(const std::string& id, json extra = json::object()) {
    json data = {{"title", "T " + id.substr(id.size() - 2)}, {"status", "todo"}};
    data.update(extra);
    return make_entity("task", id, std::move(data));
}

// Wraps a native row as entity data, with the table name beside it. The entity's id and the id
// inside the row are separate, and many tests below depend on keeping them apart.
Entity desktop_row(const std::string& id, const std::string& table, json row,
                   bool deleted = false) {
    return make_entity("desktop_row", id, {{"table", table}, {"row", std::move(row)}}, deleted);
}

// The first id is the entity's, the second the key of the label row.
Entity label_entity(const std::string& id, const std::string& label_id, const std::string& name) {
    return desktop_row(id, "labels", {{"id", label_id}, {"name", name}, {"owner_id", kOwner}});
}

// A link row has no id column of its own: the task and the label together identify it.
Entity task_label_entity(const std::string& id, const std::string& task_id,
                         const std::string& label_id) {
    return desktop_row(id, "task_labels", {{"label_id", label_id}, {"task_id", task_id}});
}

// Reads through the connection it is given, so it also sees what that connection has written in a
// transaction that is still open.
std::string dump_on(Connection& connection, const std::string& sql) {
    return fuzz_checks::rows_text(connection.raw(), sql);
}

// The whole content of the file: every table in rowid order and the schema itself.
std::string dump_all(Connection& connection) { return fuzz_checks::batch_dump(connection.raw()); }

// Row counts of every table.
std::string counts_all(Connection& connection) {
    std::string out;
    for (const auto& name : fuzz_checks::table_names(connection.raw()))
        out += name + "=" + dump_on(connection, "SELECT count(*) FROM \"" + name + "\"");
    return out;
}

// Returns -1 when the query gives no row. A statement that fails to prepare ends the same way,
// because stepping a null statement is an error code and finalizing one does nothing. A NULL value
// reads as 0.
std::int64_t integer_on(Connection& connection, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection.raw(), sql.c_str(), -1, &statement, nullptr);
    std::int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0)
                                                               : -1;
    sqlite3_finalize(statement);
    return value;
}

std::string exec_on(Connection& connection, const std::string& sql) {
    auto done = connection.execute(sql);
    return done ? "" : done.error().text();
}

// An empty text stands for success, so one comparison covers both outcomes.
std::string text_of(const BatchResult& result) { return result ? "" : result.error().text; }

// The ids blamed for a failure, in the order in which the batch reports them.
std::vector<std::string> ids_of(const BatchResult& result) {
    return result ? std::vector<std::string>() : result.error().entity_ids;
}

// A migrated workspace of owner "o" with its triggers in place and foreign keys enforced:
// project P, a second project, a habit.
class EntityBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        store_test::make_database_at_version(dir_ / "workspace.db", latest_schema_version());
        database_ = store_test::open_database(dir_ / "workspace.db");
        sql(std::string("INSERT INTO local_profile(owner_id,device_id) VALUES('o','d');"
                        "INSERT INTO projects(id,owner_id,name,outcome,priority,version,"
                        "created_at) VALUES('") +
            kProject + "','o','P','',1,0,'c'),('" + kOtherProject +
            "','o','Q','',1,0,'c');"
            "INSERT INTO habits(id,owner_id,name,start_date,created_at) VALUES('" +
            kHabit + "','o','H','2024-01-01','c')");
    }
    void sql(const std::string& text) { ASSERT_EQ(store_test::exec(*database_, text), "") << text; }
    // The two extra arguments continue the column list and the value list, so each starts with a
    // comma and both need the same number of items, as in ",important" with ",1".
    void task_row(const std::string& id, const std::string& columns = "",
                  const std::string& values = "") {
        sql("INSERT INTO tasks(id,owner_id,title,source,created_at" + columns + ") VALUES('" +
            id + "','o','t','temporary','c'" + values + ")");
    }
    // Runs the batch in a transaction, then `after` on the same connection, then rolls back.
    BatchResult run(const std::vector<Entity>& entities,
                    const std::function<void(Connection&)>& after = nullptr) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        auto transaction = connection->begin();
        EXPECT_TRUE(transaction.has_value());
        auto result = apply_lan_batch(*connection, entities, kOwner);
        // Checked after each run, whatever the outcome: a batch that fails halfway must also turn
        // the triggers back on before it returns.
        EXPECT_TRUE(triggers_enabled(*connection));
        // The callback runs for failed batches too, before the rollback, so it can see what a
        // failure left in the open transaction.
        if (after) after(*connection);
        EXPECT_TRUE(transaction->rollback().has_value());
        return result;
    }
    // Runs the batch and commits it when it succeeds.
    BatchResult commit(const std::vector<Entity>& entities) {
        auto connection = database_->acquire();
        EXPECT_TRUE(connection.has_value());
        auto transaction = connection->begin();
        EXPECT_TRUE(transaction.has_value());
        auto result = apply_lan_batch(*connection, entities, kOwner);
        // A failed batch is not committed. The transaction then ends with its scope, before the
        // connection is given back, because it was declared after it.
        if (result) {
            EXPECT_TRUE(transaction->commit().has_value());
        }
        return result;
    }
    std::string first_row(const std::string& query) {
        return store_test::first_row_values(*database_, query);
    }
    std::int64_t integer(const std::string& query) {
        return store_test::query_integer(*database_, query);
    }

    store_test::TempDir dir_;
    std::shared_ptr<Database> database_;
};

// The bad entity comes last, so the two good ones would already be written if each entity were
// checked only when its turn came.
TEST_F(EntityBatch, AnInvalidEntityStopsTheBatchBeforeAnyStatement) {
    std::vector<Entity> batch = {task_entity(uuid(1)), task_entity(uuid(2)), task_entity(uuid(3))};
    batch[2].version = 0;
    auto connection = database_->acquire();
    ASSERT_TRUE(connection.has_value());
    auto transaction = connection->begin();
    ASSERT_TRUE(transaction.has_value());
    // SQLite adds up the rows changed on a connection in this counter and does not lower it on
    // rollback. An equal value later means that nothing was written, not even something that was
    // undone.
    const auto changes = sqlite3_total_changes64(connection->raw());
    auto result = apply_lan_batch(*connection, batch, kOwner);
    EXPECT_EQ(text_of(result), kInvalidEntity);
    EXPECT_EQ(ids_of(result), std::vector<std::string>{uuid(3)});
    // SQLite switches this setting off at the end of a transaction, so it must be read while the
    // transaction is open. A value of 0 shows that the batch stopped before its preparations.
    EXPECT_EQ(integer_on(*connection, "PRAGMA defer_foreign_keys"), 0);
    EXPECT_EQ(sqlite3_total_changes64(connection->raw()), changes);
}

// Comparing the trigger texts alone would miss triggers that were dropped and created again.
// SQLite raises schema_version with each schema change, so an equal number rules that out too.
TEST_F(EntityBatch, AnEmptyBatchLeavesTheSchemaAsItWas) {
    const std::string triggers =
        "SELECT name,sql FROM sqlite_master WHERE type='trigger' ORDER BY rowid";
    const auto before = store_test::dump_rows(*database_, triggers);
    const auto schema_version = integer("PRAGMA schema_version");
    // Makes sure that the comparison below is not between two empty lists. The number has to
    // follow the schema when a migration adds or removes a trigger.
    EXPECT_EQ(integer("SELECT count(*) FROM sqlite_master WHERE type='trigger'"), 51);
    EXPECT_EQ(text_of(commit({})), "");
    EXPECT_EQ(store_test::dump_rows(*database_, triggers), before);
    EXPECT_EQ(integer("PRAGMA schema_version"), schema_version);
}

// No trigger acts for the batch's writes; the same triggers act on the same connection after
// it, whether the batch succeeded or failed.
TEST_F(EntityBatch, TriggersRestOnlyWhileTheBatchWrites) {
    // A task in the trash. With triggers active, changing its title is refused with a message that
    // contains "Deleted task", which serves as one of the two probes.
    task_row(uuid(9), ",deleted_at", ",'2024-01-01T00:00:00Z'");
    // The second probe: inserting a task into a project makes a trigger raise this number by one.
    const std::string plan_version =
        std::string("SELECT plan_version FROM projects WHERE id='") + kProject + "'";
    const std::string plain_insert = std::string("INSERT INTO tasks(id,owner_id,title,source,"
                                                 "created_at,project_id) VALUES('") +
                                     uuid(8) + "','o','x','temporary','c','" + kProject + "')";
    const std::string trashed_update = "UPDATE tasks SET title='y' WHERE id='" + uuid(9) + "'";
    // Passes the entity checks but breaks the table's rule against blank titles, so the batch
    // fails after it has begun to write.
    Entity blank = task_entity(uuid(2), {{"projectId", kProject}});
    blank.data["title"] = "  ";
    const std::vector<std::vector<Entity>> batches = {
        {task_entity(uuid(1), {{"projectId", kProject}})},
        {task_entity(uuid(1), {{"projectId", kProject}}), blank},
    };
    for (std::size_t i = 0; i < batches.size(); ++i) {
        SCOPED_TRACE(i);
        // Both probes run in the batch's own transaction, on the same connection. The batch put a
        // task into the project without moving plan_version from 0, yet the plain insert right
        // after it moves the number to 1.
        auto result = run(batches[i], [&](Connection& connection) {
            const auto version = integer_on(connection, plan_version);
            EXPECT_EQ(version, 0);
            EXPECT_EQ(exec_on(connection, plain_insert), "");
            EXPECT_EQ(integer_on(connection, plan_version), version + 1);
            EXPECT_NE(exec_on(connection, trashed_update).find("Deleted task"), std::string::npos);
        });
        EXPECT_EQ(result.has_value(), i == 0) << text_of(result);
    }
}

TEST_F(EntityBatch, ALeaseIsNeverGivenBackWithTriggersOff) {
    // Declared outside the block so that the guard lives longer than the lease of the connection
    // it was made for.
    std::optional<TriggersSuspended> outliving;
    {
        auto connection = database_->acquire();
        ASSERT_TRUE(connection.has_value());
        auto suspended = TriggersSuspended::suspend(*connection);
        ASSERT_TRUE(suspended.has_value());
        EXPECT_FALSE(triggers_enabled(*connection));
        {
            // A guard inside a guard. When the inner one ends, it must not turn the triggers on
            // under the outer one, which is still in force.
            auto nested = TriggersSuspended::suspend(*connection);
            ASSERT_TRUE(nested.has_value());
        }
        EXPECT_FALSE(triggers_enabled(*connection)) << "the inner guard restores the earlier state";
        // Moving the guard out means that the lease ends first. Giving the connection back
        // therefore has to restore the triggers by itself, without waiting for the guard.
        outliving.emplace(std::move(*suspended));
    }
    auto connection = database_->acquire();
    ASSERT_TRUE(connection.has_value());
    EXPECT_TRUE(triggers_enabled(*connection));
}

// A desktop row in an entity replaces the native row instead of being merged into it: the stored
// task has important set to 1, the arriving row does not mention that column, and the result is 0.
TEST_F(EntityBatch, NativeRowsAreReplacedWhole) {
    task_row(uuid(1), ",important", ",1");
    json desktop = {{"id", uuid(1)}, {"owner_id", kOwner}, {"title", "t"}, {"source", "temporary"},
                    {"created_at", "c"}};
    const std::string habit_data = std::string(R"({"title":"H","startDate":"2024-01-01",)") +
                                   R"("frequency":"daily"})";
    // The order is mixed on purpose. The check comes before the habit whose schedule it needs, and
    // uuid(3) comes before uuid(2), so that both the handling by dependency and the stored order
    // can be seen.
    const std::vector<Entity> batch = {
        task_entity(uuid(1), {{"desktop", desktop}}),
        make_entity("habit_check", uuid(20),
                    {{"habitId", kHabit}, {"date", "2024-01-02"}, {"status", "done"}}),
        task_entity(uuid(3)),
        make_entity("focus", uuid(21), {{"minutes", 25}}),
        make_entity("habit", kHabit, json::parse(habit_data)),
        task_entity(uuid(2)),
    };
    ASSERT_EQ(text_of(commit(batch)), "");
    EXPECT_EQ(integer("SELECT important FROM tasks WHERE id='" + uuid(1) + "'"), 0);
    EXPECT_EQ(integer("SELECT count(*) FROM lan_entities WHERE id='" + uuid(21) + "'"), 1);
    EXPECT_EQ(integer("SELECT count(*) FROM lan_entity_local WHERE id='" + uuid(21) + "'"), 1);
    EXPECT_EQ(integer("SELECT count(*) FROM habit_entries"), 1);
    // Sorted by rowid, the two tasks appear as they stood in the batch, 3 before 2, and not by id.
    EXPECT_EQ(store_test::row_values(*database_,
                                     "SELECT id FROM lan_entity_local WHERE id IN ('" + uuid(3) +
                                         "','" + uuid(2) + "') ORDER BY rowid"),
              (std::vector<std::string>{uuid(3), uuid(2)}));
    // Compares the payload as exact text, so the order of its members and the absence of spaces
    // count as well as the values.
    EXPECT_EQ(first_row("SELECT payload FROM lan_entity_local WHERE id='" + uuid(21) + "'"),
              R"({"id":")" + uuid(21) +
                  R"(","kind":"focus","version":3,"data":{"minutes":25},"deleted":false,)"
                  R"("createdAt":"2024-03-05T08:00:00Z","updatedAt":"2024-03-06T09:30:00Z"})");
}

class EntityBatchLabels : public EntityBatch {
  protected:
    void SetUp() override {
        EntityBatch::SetUp();
        sql("INSERT INTO labels(id,owner_id,name) VALUES('L1','o','one')");
    }
    // A mirror row of a label entity tied to `key`.
    void tie(const std::string& id, const std::string& key, bool deleted = false) {
        // Writes the mirror row directly, as if an earlier exchange had left it. Its version 2 is
        // below the 3 of the entities sent later, and native_key holds the label's key as a JSON
        // object.
        auto connection = database_->acquire();
        ASSERT_TRUE(connection.has_value());
        auto done = run_statement(
            *connection,
            "INSERT INTO lan_entities(id,kind,version,data,deleted,created_at,updated_at,"
            "native_table,native_key) VALUES(?,'desktop_row',2,'{}',?,?,?,'labels',?)",
            id, deleted, kCreated, kUpdated, json({{"id", key}}).dump());
        ASSERT_TRUE(done.has_value()) << done.error().text();
    }
};

// A label row may be shared by several entities. Deleting one of them removes the row only if no
// other live entity is tied to it.
TEST_F(EntityBatchLabels, DeletedDesktopRows) {
    // Uses labels_left as the whole count of the table, which holds only L1 at the start of a
    // case.
    struct Case {
        const char* name;
        bool other_holds_it;
        std::string row_id;  // the id in data.row; the stored tie is always L1
        std::int64_t labels_left;
    };
    // In the last case the arriving row names PEER, while the stored tie of the same entity says
    // L1. The label survives because the second entity holds it, whichever of the two keys the
    // deletion follows.
    const std::vector<Case> cases = {
        {"still held by another live entity", true, "L1", 1},
        {"held by no other entity", false, "L1", 0},
        {"tied under another key, held by another", true, "PEER", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tie(uuid(30), "L1");
        if (c.other_holds_it) tie(uuid(31), "L1");
        Entity gone = label_entity(uuid(30), c.row_id, "one");
        gone.deleted = true;
        ASSERT_EQ(text_of(commit({gone})), "");
        EXPECT_EQ(integer("SELECT count(*) FROM labels"), c.labels_left);
        // The entity itself is not forgotten. Its mirror row stays and is marked deleted, and the
        // local payload says the same.
        EXPECT_EQ(integer("SELECT deleted FROM lan_entities WHERE id='" + uuid(30) + "'"), 1);
        // The arrow operator of SQLite returns a JSON true as the integer 1.
        EXPECT_EQ(integer("SELECT payload->>'deleted' FROM lan_entity_local WHERE id='" +
                          uuid(30) + "'"),
                  1);
        // The label is gone after one case and still there after the others, so it is put back
        // with an insert that ignores an existing row.
        sql("DELETE FROM lan_entities; DELETE FROM lan_entity_local;"
            "INSERT OR IGNORE INTO labels(id,owner_id,name) VALUES('L1','o','one')");
    }
}

// Older damage must neither block a batch that does not touch it nor hide new damage. Each case
// runs against the same planted rows, because run rolls back.
TEST_F(EntityBatch, ConsistencyChecksJudgeWhatTheBatchWrote) {
    task_row(uuid(40));
    task_row(uuid(41), ",deleted_at", ",'2024-01-01T00:00:00Z'");
    {
        // Older damage, written past the schema's guards: a cycle of two tasks the batches
        // below never touch, and an orphan label link.
        auto connection = database_->acquire();
        ASSERT_TRUE(connection.has_value());
        // Suspending the triggers lets the parent cycle in, and switching foreign keys off lets
        // the orphan link in. Both are needed, as they guard different things.
        auto unguarded = TriggersSuspended::suspend(*connection);
        ASSERT_TRUE(unguarded.has_value());
        const std::string cycle = "INSERT INTO tasks(id,owner_id,title,source,created_at,"
                                  "parent_task_id) VALUES('" +
                                  uuid(50) + "','o','t','temporary','c','" + uuid(51) + "'),('" +
                                  uuid(51) + "','o','t','temporary','c','" + uuid(50) + "')";
        // SQLite ignores the foreign_keys setting inside a transaction, so this runs without one.
        // The setting is switched on again in the same text, because the connection goes back for
        // others to use.
        ASSERT_EQ(exec_on(*connection, "PRAGMA foreign_keys=OFF;" + cycle +
                                           ";INSERT INTO task_labels(task_id,label_id) VALUES('" +
                                           uuid(40) + "','NOLABEL');PRAGMA foreign_keys=ON"),
                  "");
    }
    // A label that a link of task 40 still names.
    sql("INSERT INTO labels(id,owner_id,name) VALUES('LREF','o','ref');"
        "INSERT INTO task_labels(task_id,label_id) VALUES('" + uuid(40) + "','LREF')");
    // Works on a copy, so the entity passed in stays as it was.
    auto removed = [](Entity entity) {
        entity.deleted = true;
        return entity;
    };
    const Entity referenced_label_gone = removed(label_entity(uuid(63), "LREF", "ref"));
    const Entity orphan_gone = removed(task_label_entity(uuid(64), uuid(40), "NOLABEL"));
    // Lists in named the entities that the error must blame, in order. It is empty for batches
    // that succeed.
    struct Case {
        const char* name;
        std::vector<Entity> batch;
        std::string text;
        std::vector<std::string> named;
    };
    // References and parents are judged after the whole batch is written, so the first case may
    // name rows that come later. Wrong parents are blamed on the child, a new cycle on both
    // members, and a missing reference on the entity that wrote or removed a row. Hanging a task
    // below the old cycle is accepted, since that task does not become part of it. Counting
    // violations before and after would not do: removing one orphan while adding another leaves
    // the count equal, yet it must fail.
    const std::vector<Case> cases = {
        {"references and parents that come later",
         {task_label_entity(uuid(60), uuid(1), "LNEW"),
          task_entity(uuid(2), {{"parentId", uuid(1)}}), task_entity(uuid(1)),
          label_entity(uuid(61), "LNEW", "new")},
         "",
         {}},
        {"a parent in another project",
         {task_entity(uuid(1), {{"projectId", kProject}}),
          task_entity(uuid(2), {{"parentId", uuid(1)}, {"projectId", kOtherProject}})},
         kBatchInvalidParent,
         {uuid(2)}},
        {"a deleted parent", {task_entity(uuid(2), {{"parentId", uuid(41)}})}, kBatchInvalidParent,
         {uuid(2)}},
        {"each other's parent",
         {task_entity(uuid(1), {{"parentId", uuid(2)}}),
          task_entity(uuid(2), {{"parentId", uuid(1)}})},
         kBatchParentCycle,
         {uuid(1), uuid(2)}},
        {"the orphan elsewhere stays", {task_entity(uuid(1))}, "", {}},
        {"rewriting the orphan",
         {task_label_entity(uuid(62), uuid(40), "NOLABEL")},
         kBatchMissingReference,
         {uuid(62)}},
        {"a parent on an older cycle", {task_entity(uuid(1), {{"parentId", uuid(50)}})}, "", {}},
        {"removing the orphan", {orphan_gone}, "", {}},
        {"removing a label still named", {referenced_label_gone}, kBatchMissingReference,
         {uuid(63)}},
        // Neither is balanced by the older violation the same batch removes.
        {"removing a label still named and the orphan",
         {referenced_label_gone, orphan_gone},
         kBatchMissingReference,
         {uuid(63)}},
        {"a new orphan beside removing the orphan",
         {orphan_gone, task_label_entity(uuid(65), uuid(40), "MISSING")},
         kBatchMissingReference,
         {uuid(65)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(c.batch);
        EXPECT_EQ(text_of(result), c.text);
        EXPECT_EQ(ids_of(result), c.named);
    }
}

// Four good entities come before a fifth that fails, each time for another reason. After the
// rollback the whole file, schema included, must equal the dump taken before.
TEST_F(EntityBatch, AFailedBatchLeavesNothingAfterRollback) {
    Entity invalid = task_entity(uuid(5));
    invalid.version = 0;
    Entity blank = task_entity(uuid(5));
    blank.data["title"] = "  ";
    // The reasons are an invalid version, an interval one above the limit of 3650, a check dated
    // before the habit's start in 2024, a blank title refused by SQLite, and a label that does not
    // exist. They stop the batch at different depths, from before the first statement to after the
    // writes.
    const std::vector<std::pair<Entity, std::string>> fifths = {
        {invalid, kInvalidEntity},
        {make_entity("recurrence", uuid(5),
                     {{"title", "R"}, {"startDate", "2024-01-01"}, {"interval", 3651}}),
         kIntervalOutOfRange},
        {make_entity("habit_check", uuid(5),
                     {{"habitId", kHabit}, {"date", "2023-06-01"}, {"status", "done"}}),
         "打卡缺少生效习惯规则"},
        {blank, "CHECK constraint failed: trim(title) <> ''"},
        {task_label_entity(uuid(5), uuid(2), "NOWHERE"), kBatchMissingReference},
    };
    for (const auto& [fifth, text] : fifths) {
        SCOPED_TRACE(text);
        const std::vector<Entity> batch = {
            make_entity("project", kProject, {{"title", "P2"}}),
            task_entity(uuid(1), {{"projectId", kProject}}),
            task_entity(uuid(2), {{"projectId", kProject}}),
            label_entity(uuid(4), "L4", "four"),
            fifth,
        };
        auto connection = database_->acquire();
        ASSERT_TRUE(connection.has_value());
        // Taken on the same connection that runs the batch, so that the later dump compares like
        // with like.
        const auto before = dump_all(*connection);
        {
            // No rollback is called here. Leaving the block without a commit has to undo
            // everything, so this also covers callers that simply return on an error.
            auto transaction = connection->begin();
            ASSERT_TRUE(transaction.has_value());
            auto result = apply_lan_batch(*connection, batch, kOwner);
            // Searches for the text instead of comparing it, since SQLite's messages and the
            // batch's own may have more around the part that matters.
            EXPECT_NE(text_of(result).find(text), std::string::npos) << text_of(result);
            EXPECT_EQ(ids_of(result), std::vector<std::string>{uuid(5)});
        }
        EXPECT_EQ(dump_all(*connection), before);
    }
}

// Receiving a batch again must add no rows and must not change the mirror. The native tables are
// compared by row count only, because version columns in them may rise on the second round.
TEST_F(EntityBatch, TheSameBatchTwiceRaisesOnlyVersions) {
    const std::vector<Entity> batch = {
        make_entity("project", kProject, {{"title", "P2"}, {"blocker", "b"}}),
        task_entity(uuid(1), {{"projectId", kProject}}),
        label_entity(uuid(4), "L4", "four"),
        make_entity("habit", kHabit, {{"title", "H"}, {"startDate", "2024-01-01"}}),
        make_entity("habit_check", uuid(6),
                    {{"habitId", kHabit}, {"date", "2024-01-02"}, {"status", "done"}}),
        make_entity("plan", uuid(7),
                    {{"date", "2024-01-02"}, {"taskIds", json::array({uuid(1)})}}),
    };
    std::vector<std::string> counts;
    std::vector<std::string> mirrors;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(text_of(commit(batch)), "") << round;
        auto connection = database_->acquire();
        ASSERT_TRUE(connection.has_value());
        counts.push_back(counts_all(*connection));
        // Both mirror tables are compared in rowid order with all their columns, so a row that was
        // deleted and inserted again at another place would show too.
        mirrors.push_back(dump_on(*connection, "SELECT * FROM lan_entities ORDER BY rowid") +
                          dump_on(*connection, "SELECT * FROM lan_entity_local ORDER BY rowid"));
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(mirrors[0], mirrors[1]);
}

// Two devices completed one task before either heard of the other: each holds its own record in
// force when the other's arrives. The one recorded first stands on both; the other is revoked at
// its own time, and a record that arrived in force but was revoked here stays to be sent.
TEST_F(EntityBatch, CompetingCompletionsOfOneTaskSettleAlikeOnBothSides) {
    // Gives the recording times of the two records. The expected text lists the incoming record
    // first, because it is sorted by id and "in" comes before "local".
    struct Case {
        const char* name;
        const char* local_at;
        const char* incoming_at;
        const char* expected;  // id:revoked_at of both records, then the task's active record
    };
    // When the incoming record is earlier, the local one is revoked at 08:00:10, its own time, and
    // the task points to the incoming one. With the times swapped, the incoming one is revoked at
    // its own 08:00:10. With equal times the smaller id wins, so both devices reach the same
    // answer without asking each other.
    const Case cases[] = {
        {"the incoming record came first", "2024-03-05T08:00:10Z", "2024-03-05T08:00:05Z",
         "in:NULL|local:2024-03-05T08:00:10Z|in"},
        {"the local record came first", "2024-03-05T08:00:05Z", "2024-03-05T08:00:10Z",
         "in:2024-03-05T08:00:10Z|local:NULL|local"},
        {"the same time goes to the smaller id", "2024-03-05T08:00:05Z", "2024-03-05T08:00:05Z",
         "in:NULL|local:2024-03-05T08:00:05Z|in"},
    };
    const std::string task = uuid(1);
    const std::string record_entity = uuid(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Foreign keys are enforced here, so the records go before the items and tasks they refer
        // to.
        sql("DELETE FROM execution_records; DELETE FROM daily_plan_items; DELETE FROM tasks");
        // Starts the task as already completed by the local record, which is the state of a device
        // that has not yet heard of the other.
        task_row(task, ",status,completed_at,active_completion_id",
                 std::string(",'completed','") + c.local_at + "','local'");
        sql("INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,"
            "created_at) VALUES('item','o','" + task + "','2024-03-05','UTC','c');"
            "INSERT INTO execution_records(id,owner_id,task_id,plan_id,execution_date,time_zone,"
            "occurred_at) VALUES('local','o','" + task + "','item','2024-03-05','UTC','" +
            c.local_at + "')");
        // Names the same plan item as the local record and has a null revoked_at, which means that
        // it arrives in force.
        const Entity incoming = desktop_row(
            record_entity, "execution_records",
            {{"id", "in"}, {"task_id", task}, {"plan_id", "item"}, {"execution_date", "2024-03-05"},
             {"time_zone", "UTC"}, {"occurred_at", c.incoming_at}, {"revoked_at", nullptr}});
        std::string rows;
        std::string kept_revoked_at;
        EXPECT_EQ(text_of(run({incoming},
                              [&](Connection& connection) {
                                  // Packs both records and the task's active record into one text,
                                  // so a single comparison shows that they agree with each other.
                                  rows = dump_on(
                                      connection,
                                      "SELECT (SELECT group_concat(r,'|') FROM (SELECT "
                                      "id||':'||COALESCE(revoked_at,'NULL') r FROM "
                                      "execution_records ORDER BY id))||'|'||(SELECT "
                                      "active_completion_id FROM tasks)");
                                  // Stores the local form inside the transaction, before run rolls
                                  // it back. If this fails, the callback ends here and the later
                                  // comparison fails on an empty text.
                                  ASSERT_TRUE(set_entity_local_data(connection, {record_entity}));
                                  // For a JSON null, json_type gives the text "null", and for a
                                  // missing member it gives an SQL NULL. The query can therefore
                                  // tell "in force" from "not stored".
                                  kept_revoked_at = dump_on(
                                      connection,
                                      "SELECT json_type(local_data,'$.data.row.revoked_at') "
                                      "FROM lan_entities WHERE id='" + record_entity + "'");
                              })),
                  "");
        // This dump marks a value with SQLite's type number instead of a letter, and 3 stands for
        // text.
        EXPECT_EQ(rows, "3:" + std::string(c.expected) + "|\n");
        // The kept form is the version as it arrived, in force: the revocation is sent.
        EXPECT_EQ(kept_revoked_at, "3:null|\n");
    }
}

// Two plan items of one task under two entities, and a completion record of the first. When the
// first moves onto the second's day, its entity speaks for the second's row from then on: the
// first row goes, its completion record follows, and the moved values win.
TEST_F(EntityBatch, APlanItemMovedOntoAnotherOfItsDayJoinsThatRow) {
    const std::string task = uuid(1);
    const std::string moved = uuid(40);
    const std::string holder = uuid(41);
    task_row(task);
    // The rank serves to tell which entity's values a row ended up with.
    auto item = [&](const std::string& entity, const char* id, const char* date, int rank) {
        return desktop_row(entity, "daily_plan_items",
                           {{"id", id}, {"task_id", task}, {"execution_date", date},
                            {"time_zone", "UTC"}, {"created_at", "c"}, {"day_rank", rank}});
    };
    // Creates row L on the 5th with rank 1 and row R on the 7th with rank 2, each under its own
    // entity, and a completion record x that points to L.
    ASSERT_EQ(text_of(commit({item(moved, "L", "2024-03-05", 1), item(holder, "R", "2024-03-07", 2),
                             desktop_row(uuid(42), "execution_records",
                                         {{"id", "x"}, {"task_id", task}, {"plan_id", "L"},
                                          {"execution_date", "2024-03-05"}, {"time_zone", "UTC"},
                                          {"occurred_at", "2024-03-05T08:00:00Z"},
                                          {"revoked_at", "2024-03-05T09:00:00Z"}})})),
              "");
    // Still names L as its row but carries the day of R. One task can have one row for a day, so
    // the two have to become one.
    Entity later = item(moved, "L", "2024-03-07", 5);
    later.version = 4;
    ASSERT_EQ(text_of(commit({later})), "");
    // One row is left. It keeps the id R and has rank 5 from the moved entity, where R had 2
    // before.
    EXPECT_EQ(first_row("SELECT group_concat(id||':'||execution_date||':'||day_rank) FROM "
                        "daily_plan_items"),
              "R:2024-03-07:5");
    // The record pointed to L, which no longer exists. Had it not been moved to R, the foreign key
    // would be left without a target.
    EXPECT_EQ(first_row("SELECT plan_id FROM execution_records"), "R");
    // Sorted by entity id, so the first key is the moved entity's and the second the holder's.
    // Both must name R.
    EXPECT_EQ(first_row("SELECT group_concat(native_key,' ') FROM (SELECT native_key FROM "
                        "lan_entities WHERE native_table='daily_plan_items' ORDER BY id)"),
              "{\"id\":\"R\"} {\"id\":\"R\"}");
    // Both entities now speak for R; one batch changing both leaves the later one's values.
    Entity holder_later = item(holder, "R", "2024-03-07", 9);
    holder_later.version = 4;
    later.version = 5;
    // The holder comes second in the batch with version 4, while the moved entity before it has
    // version 5. Rank 9 wins over rank 5, so the position in the batch decides here and not the
    // version number.
    ASSERT_EQ(text_of(commit({later, holder_later})), "");
    EXPECT_EQ(first_row("SELECT group_concat(id||':'||day_rank) FROM daily_plan_items"), "R:9");
}

// One batch moves a local plan item to another day and brings a new entity for the day it
// leaves: the new entity gets a row of its own instead of joining the row that moves away, in
// either order of the batch.
TEST_F(EntityBatch, ANewItemForTheDayAnotherItemLeavesGetsItsOwnRow) {
    const std::string task = uuid(1);
    const std::string moved = uuid(50);
    const std::string arriving = uuid(51);
    task_row(task);
    auto item = [&](const std::string& entity, const char* id, const char* date) {
        return desktop_row(entity, "daily_plan_items",
                           {{"id", id}, {"task_id", task}, {"execution_date", date},
                            {"time_zone", "UTC"}, {"created_at", "c"}});
    };
    // Both orders are tried because the outcome must not depend on whether the move has been
    // written when the new entity is matched to a row.
    for (bool moved_first : {true, false}) {
        SCOPED_TRACE(moved_first ? "moved first" : "arriving first");
        sql("DELETE FROM daily_plan_items; DELETE FROM lan_entities");
        ASSERT_EQ(text_of(commit({item(moved, "L", "2024-03-05")})), "");
        // Keeps row L and changes its day from the 5th to the 7th.
        Entity later = item(moved, "L", "2024-03-07");
        later.version = 2;
        // Asks for the same task on the 5th. In the stored state that day still belongs to L, so
        // matching against it without regard to the rest of the batch would tie this entity to the
        // wrong row.
        const Entity other = item(arriving, "N", "2024-03-05");
        ASSERT_EQ(text_of(commit(moved_first ? std::vector<Entity>{later, other}
                                             : std::vector<Entity>{other, later})),
                  "");
        EXPECT_EQ(first_row("SELECT group_concat(id||':'||execution_date) FROM (SELECT * FROM "
                            "daily_plan_items ORDER BY id)"),
                  "L:2024-03-07,N:2024-03-05");
        // The mirror has to agree with the rows: the moved entity stays tied to L, and the
        // arriving one is tied to its own N.
        EXPECT_EQ(first_row("SELECT group_concat(native_key,' ') FROM (SELECT native_key FROM "
                            "lan_entities WHERE native_table='daily_plan_items' ORDER BY id)"),
                  "{\"id\":\"L\"} {\"id\":\"N\"}");
    }
}

// A local plan item moved here onto the day of a peer's item for its task: the peer's entity,
// arriving then, joins the local row by their shared task and day. When the row's own entity
// then comes back to its first day (the service's copy taken over the local move), the joined
// entity leaves the row and gets one of its own, in either order of the batch: each entity
// keeps its own row, as on the service.
TEST_F(EntityBatch, AnItemJoinedByItsDayLeavesTheRowItsOwnEntityCarriesBack) {
    const std::string task = uuid(1);
    const std::string own = uuid(60);
    const std::string joined = uuid(61);
    task_row(task);
    auto item = [&](const std::string& entity, const char* id, const char* date) {
        return desktop_row(entity, "daily_plan_items",
                           {{"id", id}, {"task_id", task}, {"execution_date", date},
                            {"time_zone", "UTC"}, {"created_at", "c"}});
    };
    for (bool own_first : {true, false}) {
        SCOPED_TRACE(own_first ? "own entity first" : "joined entity first");
        sql("DELETE FROM daily_plan_items; DELETE FROM lan_entities");
        ASSERT_EQ(text_of(commit({item(own, "L", "2024-03-05")})), "");
        // Moves the row with plain SQL, as a local edit would. The entity's mirror row still holds
        // the version with the 5th.
        sql("UPDATE daily_plan_items SET execution_date='2024-03-07' WHERE id='L'");
        const Entity peer = item(joined, "N", "2024-03-07");
        ASSERT_EQ(text_of(commit({peer})), "");
        // Confirms the starting point of the test: the peer's entity names N in its data but has
        // been tied to L, the row that already stood on that day.
        ASSERT_EQ(first_row("SELECT json_extract(native_key,'$.id') FROM lan_entities WHERE id='" +
                            joined + "'"),
                  "L");
        // Carries L back to the 5th. The peer's entity, which shares the row at this moment, still
        // says the 7th, so the row cannot satisfy both.
        Entity back = item(own, "L", "2024-03-05");
        back.version = 2;
        // The peer's entity is sent again unchanged. It must now get row N, although its stored
        // tie says L.
        ASSERT_EQ(text_of(commit(own_first ? std::vector<Entity>{back, peer}
                                           : std::vector<Entity>{peer, back})),
                  "");
        // Each entity ends with the row named in its own data, on its own day, and neither
        // overwrites the other.
        EXPECT_EQ(first_row("SELECT group_concat(id||':'||execution_date) FROM (SELECT * FROM "
                            "daily_plan_items ORDER BY id)"),
                  "L:2024-03-05,N:2024-03-07");
        EXPECT_EQ(first_row("SELECT group_concat(native_key,' ') FROM (SELECT native_key FROM "
                            "lan_entities WHERE native_table='daily_plan_items' ORDER BY id)"),
                  "{\"id\":\"L\"} {\"id\":\"N\"}");
    }
}

// Some kinds have an identity besides their id. Two settings entities match whatever their ids
// are, and two habit checks match by habit and date, even if the status differs.
TEST(SameEntityKey, NamesTheSingletonAndTheCheckOfADay) {
    auto settings = [](const std::string& id) { return make_entity("settings", id, json::object()); };
    auto check = [](const std::string& id, const char* status) {
        return make_entity("habit_check", id,
                           {{"habitId", kHabit}, {"date", "2024-01-02"}, {"status", status}});
    };
    EXPECT_TRUE(same_entity_key(settings(uuid(1)), settings(uuid(2))));
    EXPECT_TRUE(same_entity_key(check(uuid(1), "done"), check(uuid(2), "skipped")));
    // Equal ids do not help when the kinds differ.
    EXPECT_FALSE(same_entity_key(check(uuid(1), "done"), settings(uuid(1))));
    // Tasks have no such second identity, so even two equal task entities with the same id give
    // false. The function therefore does not answer whether two entities are the same one by id.
    EXPECT_FALSE(same_entity_key(task_entity(uuid(1)), task_entity(uuid(1))));
    // Changes only the date, which is enough to make it a different check.
    Entity other_day = check(uuid(2), "done");
    other_day.data["date"] = "2024-01-03";
    EXPECT_FALSE(same_entity_key(check(uuid(1), "done"), other_day));
}

}  // namespace
