/*
 * Compares shortcut writes of entities with the plain way of writing them, by the state they leave
 * in the database. One fixture runs apply_rebased_entities and a spelled-out sequence of full
 * writes on the same stored state. The other applies one batch twice and looks at which rows the
 * second pass touches. Each run works inside a transaction, turns all tables into text with dump()
 * and rolls back, so the next run starts from the same rows and two dumps can be compared as
 * strings.
 */
#include "store/entities/entity_rebase.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/entities/entity_apply_fixture.h"
#include "store/entities/entity_batch.h"
#include "store/entities/entity_local_data.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_rows.h"
#include "store/planning/planning_fixture.h"

namespace {

using nlohmann::json;

// T and U are stored by the tests that use them. V is new to the database in the
// RebasedApplication cases but a stored row in the RowsRewrittenInPlace ones.
constexpr const char* kTaskT = "11111111-1111-4111-8111-000000000001";
constexpr const char* kTaskU = "11111111-1111-4111-8111-000000000002";
constexpr const char* kTaskV = "11111111-1111-4111-8111-000000000003";

// make_entity takes its data as JSON text, so the object is serialized first; the version is then
// set over whatever make_entity put there.
Entity task(const std::string& id, std::int64_t version, const json& data) {
    Entity entity = entity_apply_test::make_entity("task", id, data.dump());
    entity.version = version;
    return entity;
}

// The defaults matter to the comparisons: two calls with the same title and version give equal
// entities, and passing other notes, such as "n1", makes a version that differs in that one
// member.
Entity titled(const std::string& id, std::int64_t version, const std::string& title,
              const std::string& notes = "n0") {
    return task(id, version,
                {{"title", title}, {"notes", notes}, {"status", "todo"}, {"startDate", "2024-03-07"}});
}

// Every table of the connection's view, in rowid order, each value with its storage class; with
// `rowids` each row's rowid first.
std::string dump(Connection& connection, bool rowids = false) {
    // The table names come from the schema itself, so a table added later is compared too without
    // a change here.
    std::vector<std::string> tables;
    auto names = connection.prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
    // gtest's ASSERT macros return without a value and so do not compile in a function returning a
    // string; the helpers here use EXPECT instead.
    EXPECT_TRUE(names.has_value());
    while (*names->step()) tables.push_back(*names->text(0));
    std::string out;
    for (const auto& table : tables) {
        out += table + "\n";
        // Ordering by rowid makes the text repeatable, but it needs tables that have one:
        // preparing this on a WITHOUT ROWID table would fail.
        auto rows = connection.prepare(std::string("SELECT ") + (rowids ? "rowid,*" : "*") +
                                       " FROM \"" + table + "\" ORDER BY rowid");
        EXPECT_TRUE(rows.has_value());
        while (*rows->step()) {
            sqlite3_stmt* raw = rows->raw();
            for (int i = 0; i < rows->column_count(); ++i) {
                // The type code keeps apart values whose text is alike: integer 1 gives "1:1|",
                // real 1.0 gives "2:1.0|", text '1' gives "3:1|" and NULL gives "5:|". It is read
                // before the text call, which may convert the value.
                out += std::to_string(sqlite3_column_type(raw, i)) + ":";
                // sqlite3_column_text returns a null pointer for NULL, which must not reach
                // append. The explicit byte count keeps values with embedded zero bytes whole.
                if (sqlite3_column_type(raw, i) != SQLITE_NULL)
                    out.append(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
                out += '|';
            }
            out += '\n';
        }
    }
    return out;
}

// One rebase as three lists in the order they are written: the base entities, the same entities
// with local edits on top, and the service's copies. The cases below fill the members by position,
// so their order must stay.
struct Lists {
    std::vector<Entity> base, kept_edits, service;
    // Each kept edit is its base entity itself, as where no local edit is kept on top.
    bool edits_are_base = false;
};

// Holds no state of its own beyond the workspace; the stored rows a test prepares must be
// committed before applied() runs, since applied() undoes everything it does itself.
class RebasedApplication : public planning_test::WorkspaceFixture {
  protected:
    // The database after `apply_rebased_entities`, or after its plain form (every entity of both
    // applications written whole, then every service entity upserted), rolled back afterwards.
    std::string applied(const Lists& lists, bool plain, bool rowids = false) {
        auto connection = db_.pool->acquire();
        EXPECT_TRUE(connection.has_value());
        auto transaction = connection->begin();
        EXPECT_TRUE(transaction.has_value());
        // The pointers refer into lists.service, which has to stay unchanged until the application
        // below is done.
        std::vector<const Entity*> service;
        for (const auto& entity : lists.service) service.push_back(&entity);
        // This binds to lists.base itself rather than to an equal copy, so both applications are
        // given the very same objects; lists.kept_edits is then not looked at.
        const std::vector<Entity>& kept_edits = lists.edits_are_base ? lists.base : lists.kept_edits;
        if (plain) {
            // The order is the meaning of the plain form: the base, then the local data of its
            // ids, then the kept edits over the base, then the service's copies.
            EXPECT_TRUE(apply_lan_batch(*connection, lists.base, db_.owner_id).has_value());
            std::set<std::string> ids;
            for (const auto& entity : lists.base) ids.insert(entity.id);
            EXPECT_TRUE(set_entity_local_data(*connection, ids).has_value());
            EXPECT_TRUE(apply_lan_batch(*connection, kept_edits, db_.owner_id).has_value());
            // Going through the list in order lets a later copy of the same id be written after an
            // earlier one.
            for (const Entity* entity : service)
                EXPECT_TRUE(upsert_lan_entity(*connection, *entity).has_value());
        } else {
            auto done = apply_rebased_entities(*connection, db_.owner_id, lists.base,
                                               entity_pointers(kept_edits), service);
            // error() may be read only when there is no value, hence the check inside the message.
            EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().text);
        }
        // The text has to be taken before the rollback, which removes what the application wrote.
        std::string out = dump(*connection, rowids);
        EXPECT_TRUE(transaction->rollback().has_value());
        return out;
    }
};

// The application leaves out mirror writes that change nothing; the result must be the one of
// writing everything.
TEST_F(RebasedApplication, LeavesWhatWritingEverythingLeaves) {
    // T and U mirrored at version 1 with a local edit of T's notes, as a pull leaves them.
    {
        // The block ends the transaction and lets go of the connection before sql() and applied()
        // use the database.
        auto connection = db_.pool->acquire();
        ASSERT_TRUE(connection.has_value());
        auto transaction = connection->begin();
        ASSERT_TRUE(transaction.has_value());
        const std::vector<Entity> first = {titled(kTaskT, 1, "A"), titled(kTaskU, 1, "B")};
        ASSERT_TRUE(apply_lan_batch(*connection, first, db_.owner_id).has_value());
        ASSERT_TRUE(set_entity_local_data(*connection, {kTaskT, kTaskU}).has_value());
        ASSERT_TRUE(transaction->commit().has_value());
    }
    // This goes straight to the tasks row after the commit, so the row says "n1" while the entity
    // applied above said "n0": a local edit not yet sent.
    sql(std::string("UPDATE tasks SET notes='n1' WHERE id='") + kTaskT + "'");

    // In the second case the base brings notes "n0", the kept edit puts "n1" back, and the
    // service's copy names no notes at all. In the last one nlohmann::json finds 1 and 1.0 equal
    // although they are written as "1" and "1.0", so a comparison of values alone would take a
    // changed entity for an unchanged one.
    const std::vector<std::pair<const char*, Lists>> cases = {
        {"new entities without local edits",
         {{titled(kTaskV, 1, "C")}, {titled(kTaskV, 1, "C")}, {titled(kTaskV, 1, "C")}}},
        {"a local edit kept on top, the service's copy without the kept member",
         {{titled(kTaskT, 2, "A2"), titled(kTaskU, 2, "B2")},
          {titled(kTaskT, 2, "A2", "n1"), titled(kTaskU, 2, "B2")},
          {task(kTaskT, 2, {{"title", "A2"}, {"status", "todo"}}), titled(kTaskU, 2, "B2")}}},
        {"the service naming one id twice, the later copy the applied one",
         {{titled(kTaskV, 1, "C")},
          {titled(kTaskV, 1, "C")},
          {titled(kTaskV, 1, "C2"), titled(kTaskV, 1, "C")}}},
        {"equal values written differently",
         {{task(kTaskV, 1, {{"title", "C"}, {"estimate", 1}})},
          {task(kTaskV, 1, {{"title", "C"}, {"estimate", 1.0}})},
          {task(kTaskV, 1, {{"title", "C"}, {"estimate", 1}})}}},
    };
    for (const auto& [name, lists] : cases) {
        // Rowids are left out here: the two forms have to agree on the contents and order of the
        // rows, not on the numbers SQLite gave them.
        EXPECT_EQ(applied(lists, false), applied(lists, true)) << name;
    }
}

// A batch written a second time leaves rows stored exactly as it writes them as they are, their
// version and rowid included, wherever they stand in their table. The reference run first alters
// a column every entity writes anew (with the triggers off), which makes each row differ from its
// write and so takes the delete and the insert.
class RowsRewrittenInPlace : public planning_test::WorkspaceFixture {
  protected:
    // The fields are filled by position at the end of applied_twice, so their order there and here
    // must match.
    struct Outcome {
        std::string before;  // every table, rowids included, before the second application
        std::string dump;    // and after it
        int changes;         // rows the second application changed
    };
    // Both applications and the kept forms between them, then `between` (triggers off) and the
    // second application, in a transaction rolled back afterwards.
    Outcome applied_twice(const std::vector<Entity>& entities, const std::string& between) {
        auto connection = db_.pool->acquire();
        EXPECT_TRUE(connection.has_value());
        auto transaction = connection->begin();
        EXPECT_TRUE(transaction.has_value());
        EXPECT_TRUE(apply_lan_batch(*connection, entities, db_.owner_id).has_value());
        std::set<std::string> ids;
        for (const auto& entity : entities) ids.insert(entity.id);
        EXPECT_TRUE(set_entity_local_data(*connection, ids).has_value());
        if (!between.empty()) {
            // The guard lives until the end of this block, so the second application below runs
            // outside the suspension, as an ordinary one does.
            auto suspended = TriggersSuspended::suspend(*connection);
            EXPECT_TRUE(suspended.has_value());
            EXPECT_TRUE(connection->execute(between).has_value()) << between;
        }
        // Taken after `between`, so a difference to the later dump comes from the second
        // application alone.
        const std::string stored = dump(*connection, true);
        // sqlite3_total_changes counts from the opening of the connection and includes rows
        // changed by triggers, so only the difference of two readings tells what one step did.
        const int before = sqlite3_total_changes(connection->raw());
        auto again = apply_lan_batch(*connection, entities, db_.owner_id);
        EXPECT_TRUE(again.has_value()) << (again ? "" : again.error().text);
        // The initializers run from left to right; the dump between the two readings only selects
        // and so does not raise the count.
        Outcome outcome{stored, dump(*connection, true),
                        sqlite3_total_changes(connection->raw()) - before};
        EXPECT_TRUE(transaction->rollback().has_value());
        return outcome;
    }
};

// A task in the form a desktop sends: the shared members and, under "desktop", the row itself with
// the same id, title, notes and status. The empty tags and the null executionDate are present
// members, which is not the same as leaving them out.
Entity desktop_task(const std::string& id, const std::string& title) {
    return task(id, 1,
                {{"title", title},
                 {"notes", "n0"},
                 {"status", "todo"},
                 {"startDate", "2024-03-07"},
                 {"tags", json::array()},
                 {"executionDate", nullptr},
                 {"desktop",
                  {{"id", id},
                   {"title", title},
                   {"notes", "n0"},
                   {"status", "todo"},
                   {"source", "temporary"},
                   {"priority_level", 4},
                   {"created_at", "2024-03-05T08:00:00Z"}}}});
}

TEST_F(RowsRewrittenInPlace, LeavesRowsStoredAsWrittenAsTheyAre) {
    // T and U are stored ahead of V, so a delete and an insert in the first application moves them
    // behind it. If the three stand at rowids 1, 2 and 3, T and U end at 4 and 5, with V now the
    // row before them.
    add_task(kTaskT);
    add_task(kTaskU);
    add_task(kTaskV);
    // The label and the date make this entity write to the label and plan tables too, besides its
    // task row.
    Entity labelled = titled(kTaskU, 4, "B");
    labelled.data["tags"] = json::array({"l1"});
    labelled.data["executionDate"] = "2024-03-08";
    struct Case {
        const char* name;
        std::vector<Entity> entities;
        std::string between;
    };
    // The last two cases change what surrounds the batch's rows: one puts a row after them,
    // copying owner and creation time from a stored task, and one deletes V, which by then stands
    // before them.
    const std::vector<Case> cases = {
        {"new tasks with their desktop rows",
         {desktop_task("11111111-1111-4111-8111-000000000004", "D"),
          desktop_task("11111111-1111-4111-8111-000000000005", "E")},
         ""},
        {"stored tasks the first application moved up past another",
         {titled(kTaskT, 4, "A"), titled(kTaskU, 4, "B")},
         ""},
        {"a task with a label and a plan date", {titled(kTaskT, 4, "A"), labelled}, ""},
        {"a row stored after the batch's rows",
         {titled(kTaskT, 4, "A"), titled(kTaskU, 4, "B")},
         "INSERT INTO tasks(id,owner_id,title,status,source,created_at) SELECT "
         "'11111111-1111-4111-8111-000000000009',owner_id,'w','todo','temporary',created_at FROM "
         "tasks LIMIT 1"},
        {"the row before the batch's rows removed",
         {titled(kTaskT, 4, "A"), titled(kTaskU, 4, "B")},
         std::string("DELETE FROM tasks WHERE id='") + kTaskV + "'"},
    };
    for (const auto& c : cases) {
        // Starting the list with an empty literal lets each id be added with its own leading
        // comma. Appending to NULL would give NULL and change nothing, but the entities here all
        // write notes, so "n0" becomes "n0~".
        std::string alter_notes = "UPDATE tasks SET notes=notes||'~' WHERE id IN (''";
        for (const auto& entity : c.entities) alter_notes += ",'" + entity.id + "'";
        alter_notes += ")";
        const Outcome ours = applied_twice(c.entities, c.between);
        // Same entities and same surroundings as the run above, with the altered notes as the one
        // difference; the semicolon is needed only when there is a statement before it.
        const Outcome reference =
            applied_twice(c.entities, c.between + (c.between.empty() ? "" : ";") + alter_notes);
        // Comparing inside EXPECT_TRUE keeps a failure to the case name, where EXPECT_EQ would
        // print two dumps of the whole database.
        EXPECT_TRUE(ours.dump == ours.before) << c.name;
        // Guards the check above: it shows that a row written anew is visible in the dump, so
        // equal dumps mean something.
        EXPECT_FALSE(reference.dump == reference.before) << c.name;
        // Fewer changes are asked for, not zero, because the second application may still write
        // some rows.
        EXPECT_LT(ours.changes, reference.changes) << c.name;
    }
}

// Where the kept edits are the base entities, the second application takes the rows the first
// converted. The plain form converts them again; both must leave every row, rowid included.
TEST_F(RebasedApplication, ApplyingTheBaseAgainLeavesWhatConvertingAgainLeaves) {
    // 10:00 UTC is 18:00 in Shanghai, so this instant falls on 2024-03-07 there, the same day the
    // entities name as startDate.
    const std::string instant =
        R"({"atUtc":"2024-03-07T10:00:00Z","displayTimezone":"Asia/Shanghai","kind":"instant"})";
    // The two strings are spliced into the column list and the value list, so they must name the
    // same columns in the same order.
    add_task(kTaskT, ",plan_value,notes", ",'" + instant + "','n0'");
    add_task(kTaskU);
    // T is mirrored with its instant start, which the service's copies keep by date.
    {
        auto connection = db_.pool->acquire();
        ASSERT_TRUE(connection.has_value());
        Entity mirrored = titled(kTaskT, 1, "A");
        mirrored.data["startDate"] = "2024-03-07";
        ASSERT_TRUE(upsert_lan_entity(*connection, mirrored).has_value());
    }
    // Version 2 puts these above the copy of T mirrored at version 1.
    auto dated = [&](const std::string& id, const std::string& title) {
        Entity entity = desktop_task(id, title);
        entity.version = 2;
        entity.data["startDate"] = "2024-03-07";
        return entity;
    };
    // Sends the plain date alone. It is the day of the instant T already has, so the time of day
    // stored here can be kept.
    Entity own_instant = dated(kTaskT, "A2");
    Entity peer_instant = dated(kTaskU, "B2");
    // 23:00 UTC on the 6th is 07:00 on the 7th in Shanghai. The instant agrees with startDate only
    // when read in its own zone; its UTC date would be a day early.
    peer_instant.data["desktop"]["plan_value"] =
        R"({"atUtc":"2024-03-06T23:00:00Z","displayTimezone":"Asia/Shanghai","kind":"instant"})";
    peer_instant.data["dueDate"] = "2024-03-09";
    // 01:00 UTC on the 9th is 09:00 the same day in Shanghai, which agrees with the dueDate above.
    peer_instant.data["desktop"]["deadline_value"] =
        R"({"atUtc":"2024-03-09T01:00:00Z","displayTimezone":"Asia/Shanghai","kind":"instant"})";
    Entity moved = dated("11111111-1111-4111-8111-000000000004", "D");
    // The shared date says the 10th while the desktop row below still says the 7th, so the two
    // forms of the start disagree.
    moved.data["startDate"] = "2024-03-10";
    moved.data["desktop"]["plan_value"] = R"({"date":"2024-03-07","kind":"date"})";
    moved.data["tags"] = json::array({"l1", "l2"});
    moved.data["executionDate"] = "2024-03-08";
    // The plan date gives the completion an item to be recorded on, and recording it changes the
    // task row that was just written.
    Entity completed = dated("11111111-1111-4111-8111-000000000005", "E");
    completed.data["status"] = "completed";
    completed.data["executionDate"] = "2024-03-07";
    Entity flagged = dated("11111111-1111-4111-8111-000000000006", "F");
    // SQLite has no boolean storage class, so true comes back as the number 1, and nlohmann::json
    // does not find true and 1 equal.
    flagged.data["desktop"]["is_occurrence_override"] = true;
    Entity project = entity_apply_test::make_entity("project", "22222222-2222-4222-8222-000000000001",
                                                    R"({"title":"P","status":"active"})");

    const std::vector<std::pair<const char*, std::vector<Entity>>> cases = {
        {"new tasks with their desktop rows",
         {desktop_task("11111111-1111-4111-8111-000000000007", "G"),
          desktop_task("11111111-1111-4111-8111-000000000008", "H")}},
        {"stored tasks, an instant start kept and one sent by the peer", {own_instant, peer_instant}},
        {"a date moved, labels and a plan date", {moved}},
        {"a completion that changes the written row", {completed, dated(kTaskV, "C")}},
        {"a desktop row with a flag the row reads back as a number", {flagged}},
        {"a batch of other kinds too", {dated(kTaskV, "C"), project}},
    };
    for (const auto& [name, entities] : cases) {
        // The second list stays empty because the flag makes applied() take the base for the kept
        // edits.
        const Lists lists{entities, {}, entities, true};
        // Here the rowids are compared as well, so a row that one form moves and the other leaves
        // in place fails the case.
        EXPECT_EQ(applied(lists, false, true), applied(lists, true, true)) << name;
    }
}

}  // namespace
