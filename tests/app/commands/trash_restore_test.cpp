/*
 * Deletes tasks and projects through the trash command, changes rows or the clock in between, then
 * restores the batch and compares what the database holds. The operation id of a delete becomes
 * the id of its batch, so a test hands that same uuid on to the restore. Checks through send see
 * "null" on success or the mapped error text, while store_text runs an action straight on the
 * store to see its own error. A refused restore has to leave state() as it was. Several queries
 * have no WHERE clause, so a test relies on the database holding just its own rows.
 */
#include <gtest/gtest.h>

#include "app/commands/trash_commands_fixture.h"
#include "payload/payload.h"
#include "store/trash/trash_command.h"

namespace {

using nlohmann::json;
using trash_test::kConflict;
using trash_test::kGeneric;
using trash_test::kOccurredAt;
using trash_test::TaskRow;
using trash_test::uuid;

const std::string J = uuid(1);
const std::string K = uuid(2);
const std::string X = uuid(3);
const std::string P = uuid(10);
const std::string T = uuid(11);
const std::string C = uuid(12);
// Sent as occurredAt with the restores and expected back in restored_at. It lies before the clock
// times the window test sets, so a result taken from the wrong one of the two shows up.
const std::string RESTORED_AT = "2024-04-29T09:00:00Z";
// One text answers both a batch that was already restored and a batch id that never existed.
const std::string kGone = "ERR:该条目已恢复或不存在";
const std::string kExpired = "ERR:该条目已超过当前恢复窗口；删除内容和同步删除标记仍保留";

json restore(const std::string& batch) { return {{"type", "restore"}, {"batchId", batch}}; }
json pairs(const std::vector<std::pair<std::string, int>>& list) {
    json out = json::array();
    for (const auto& [id, version] : list) out.push_back(json::array({id, version}));
    return out;
}
json restore_checked(const std::string& batch, const json& pairs) {
    return {{"type", "restoreChecked"}, {"batchId", batch}, {"expectedDeletedTasks", pairs}};
}

class TrashRestore : public trash_test::TrashFixture {
  protected:
    // The version is the one the row must have before the delete. The default 0 fits a row just
    // made with the fixture's defaults; a task created at version 4 needs 4 here.
    std::string remove(const std::string& operation, const std::string& type, const std::string& id,
                       const std::string& mode, std::int64_t version = 0) {
        return send(operation, delete_action(type, id, version, mode, true));
    }
    // The request time stays RESTORED_AT whatever the clock says, so a different outcome of the
    // window check can come only from the clock, the settings or the batch.
    std::string bring_back(const std::string& operation, const std::string& batch) {
        return send(operation, restore(batch), RESTORED_AT);
    }
    // The store's own text for an action, without the command's mapping.
    std::string store_text(const std::string& operation, const json& action) {
        // These are the three fields that a trash event also records. Decoding them here bypasses
        // the command layer, which would turn the store's text into a general answer such as
        // kConflict or kGeneric.
        const json envelope = {
            {"operationId", operation}, {"occurredAt", RESTORED_AT}, {"action", action}};
        auto command = payload::decode_value<TrashCommand>(envelope);
        EXPECT_TRUE(command) << (command ? "" : command.error());
        auto done = run_trash_command(*db_, *command);
        return done ? "ok" : done.error().text();
    }
    // The rows a restore writes, as one text.
    std::string state() {
        // group_concat skips NULLs, so an open batch is written as '-' to keep its place in the
        // list. The inner ORDER BY keeps two readings comparable.
        return counts() + "|" +
               text(
                   "SELECT group_concat(coalesce(restored_at,'-'),',') FROM (SELECT restored_at "
                   "FROM trash_batches ORDER BY id)");
    }
};

TEST_F(TrashRestore, TheWindowCountsOnTheLocalClockFromTheRecoveryStart) {
    struct Case {
        std::string clock;
        std::int64_t days;  // 0: no settings row
        std::string started;
        std::string answer;
    };
    // Order matters: the rows with 0 days rely on the default of 30 and must run before the first
    // row with 60 creates the settings row, which then stays. April has 30 days, so a start of
    // 2024-04-01T08:30 ends at 2024-05-01T08:30; that instant is already too late and one
    // millisecond earlier is not. With 60 days the end moves to 2024-05-31T08:30, which lets the
    // clock of 2 May pass.
    const std::vector<Case> cases = {
        {"2024-05-01T08:30:00Z", 0, "2024-04-01T08:30:00.000Z", kExpired},
        {"2024-05-01T08:29:59.999Z", 0, "2024-04-01T08:30:00.000Z", "null"},
        {"2024-05-02T08:30:00Z", 0, "2024-04-01T08:30:00.000Z", kExpired},
        {"2024-05-02T08:30:00Z", 60, "2024-04-01T08:30:00.000Z", "null"},
        {"2024-05-01T00:00:00Z", 60, "x", "ERR:恢复时间记录无效"},
        {"2024-05-01T00:00:00Z", 60, "2024-04-01 08:30", "ERR:恢复时间记录无效"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        SCOPED_TRACE(c.clock + " " + std::to_string(c.days) + " " + c.started);
        // Version 0 is right only while no settings row exists, so the window is saved once and
        // the later cases reuse it.
        if (c.days != 0 && number("SELECT count(*) FROM trash_settings") == 0) {
            ASSERT_EQ(
                send(uuid(700),
                     {{"type", "settings"}, {"recoveryDays", c.days}, {"expectedVersion", 0}}),
                "null");
        }
        const std::string task_id = uuid(100 + n), batch = uuid(200 + n);
        task({.id = task_id});
        ASSERT_EQ(remove(batch, "task", task_id, "cascade"), "null");
        // The delete stamps its own start time; overwriting it gives each case a known start, or
        // an unreadable one.
        sql("UPDATE trash_batches SET recovery_started_at='" + c.started + "' WHERE id='" + batch +
            "'");
        at(c.clock);
        const std::string before = state();
        EXPECT_EQ(bring_back(uuid(300 + n), batch), c.answer);
        if (c.answer == "null") {
            // The 2 is the task's version: 0 when created, 1 after the delete, 2 after the
            // restore.
            EXPECT_EQ(task_line(task_id), "NULL|NULL|NULL|2|NULL");
        } else {
            EXPECT_EQ(state(), before);
        }
    }
    // Batch 201 belongs to the first case, which was refused as expired, so it is still open. A
    // restored batch would answer kGone before showing how a missing start is treated.
    sql("UPDATE trash_batches SET recovery_started_at=NULL WHERE id='" + uuid(201) + "'");
    EXPECT_EQ(bring_back(uuid(399), uuid(201)), "ERR:恢复时间记录无效");
}

TEST_F(TrashRestore, ABatchComesBackOnce) {
    task({.id = T});
    ASSERT_EQ(remove(uuid(500), "task", T, "promote"), "null");
    ASSERT_EQ(bring_back(uuid(501), uuid(500)), "null");
    const std::string after = state();
    // The same operation id with the same content answers "null" again without writing. Under the
    // new id 502 the same batch is a second restore and gets kGone.
    EXPECT_EQ(bring_back(uuid(501), uuid(500)), "null");  // a replay
    EXPECT_EQ(state(), after);
    EXPECT_EQ(bring_back(uuid(502), uuid(500)), kGone);
    EXPECT_EQ(bring_back(uuid(503), uuid(599)), kGone);
    EXPECT_EQ(state(), after);
    // The event takes the operation id as both its id and its entity id, and stores the request as
    // compact JSON. The comparison is on text, so the order of the keys counts too.
    EXPECT_EQ(text("SELECT kind||'|'||entity_id||'|'||payload FROM content_events WHERE id='" +
                   uuid(501) + "'"),
              "trash|" + uuid(501) + R"(|{"operationId":")" + uuid(501) + R"(","occurredAt":")" +
                  RESTORED_AT + R"(","action":{"type":"restore","batchId":")" + uuid(500) +
                  R"("}})");
    // The tombstone stays in the table and is closed with the time from the request, not with the
    // clock.
    EXPECT_EQ(text("SELECT restored_at FROM deletion_tombstones"), RESTORED_AT);
}

TEST_F(TrashRestore, ATaskTakesBackOnlyTheRelationsThatStillFit) {
    const std::string complete_parent = "UPDATE tasks SET status='completed' WHERE id='" + P + "'";
    // P is completed along with the project, so a completed T meets a completed parent inside an
    // archived project and may keep both.
    const std::string archive = complete_parent +
                                "; UPDATE projects SET status='completed',"
                                "archived_at='2024-04-29T00:00:00Z' WHERE id='" +
                                J + "'";
    struct Case {
        std::string name;
        std::string meanwhile;  // SQL run after the deletion of T, a subtask of P in J's section X
        std::string trash;      // "task" or "project": P or J is deleted as well
        std::string status;     // of T
        std::string line;       // T's parent, project and section afterwards
    };
    // The status of T decides what still fits. An open task drops a completed parent but keeps
    // project and section, and in an archived project it drops all three. A completed task keeps
    // both a completed parent and an archived project. Trashed owners are dropped: a trashed
    // parent costs the parent link alone, a trashed project costs project, section and parent even
    // for a completed task.
    const std::vector<Case> cases = {
        {"parent as it was", "", "", "todo", P + "|" + J + "|" + X},
        {"parent completed", complete_parent, "", "todo", "NULL|" + J + "|" + X},
        {"parent completed, task completed", complete_parent, "", "completed",
         P + "|" + J + "|" + X},
        {"parent trashed", "", "task", "todo", "NULL|" + J + "|" + X},
        {"project archived", archive, "", "todo", "NULL|NULL|NULL"},
        {"project archived, task completed", archive, "", "completed", P + "|" + J + "|" + X},
        {"project trashed", "", "project", "completed", "NULL|NULL|NULL"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on rows of its own: J, X, P and T are taken over by the case's ids.
        const auto own = [&](std::string text) {
            for (const auto& [from, to] :
                 {std::pair{J, uuid(1000 + n)}, std::pair{X, uuid(2000 + n)},
                  std::pair{P, uuid(3000 + n)}, std::pair{T, uuid(4000 + n)}}) {
                // The search restarts at the beginning after each replacement, so it ends only
                // because the new id does not contain the old one.
                for (auto at = text.find(from); at != std::string::npos; at = text.find(from)) {
                    text.replace(at, from.size(), to);
                }
            }
            return text;
        };
        // own reads n by reference, so the increment has to come before its first use; otherwise
        // the rows of one case would get ids that differ from later lookups.
        ++n;
        project(own(J));
        section(own(X), own(J));
        task({.id = own(P), .project = own(J), .section = own(X)});
        // No section is given here, yet the expected rows carry X: a subtask ends up in the
        // section of its parent P.
        task({.id = own(T), .project = own(J), .parent = own(P), .status = c.status});
        ASSERT_EQ(remove(uuid(500 + n), "task", own(T), "promote"), "null");
        if (!c.meanwhile.empty()) sql(own(c.meanwhile));
        // P or J goes into a batch of its own, 600 + n, which stays in the trash while the batch
        // of T is restored.
        if (c.trash == "task") {
            ASSERT_EQ(remove(uuid(600 + n), "task", own(P), "cascade"), "null");
        }
        if (c.trash == "project") {
            ASSERT_EQ(remove(uuid(600 + n), "project", own(J), "cascade"), "null");
        }
        ASSERT_EQ(bring_back(uuid(700 + n), uuid(500 + n)), "null");
        EXPECT_EQ(task_line(own(T)), own(c.line) + "|2|NULL");
    }
}

TEST_F(TrashRestore, ATaskReturnsToItsSectionOnlyWhileTheSectionIsLive) {
    const std::string T2 = uuid(13), Y = uuid(4);
    project(J);
    section(X, J);
    section(Y, J);
    task({.id = T, .project = J, .section = X});
    task({.id = T2, .project = J, .section = Y});
    ASSERT_EQ(remove(uuid(500), "task", T, "cascade"), "null");
    ASSERT_EQ(remove(uuid(501), "task", T2, "cascade"), "null");
    // The section delete's mark: trashed tasks still name the section.
    sql("UPDATE sections SET deleted_at='2024-04-29T00:00:00Z' WHERE id='" + Y + "'");
    ASSERT_EQ(bring_back(uuid(502), uuid(500)), "null");
    ASSERT_EQ(bring_back(uuid(503), uuid(501)), "null");
    EXPECT_EQ(task_line(T), "NULL|" + J + "|" + X + "|2|NULL");
    // T is the control with a live section. T2 loses only the marked section and keeps its
    // project, since that is still live.
    EXPECT_EQ(task_line(T2), "NULL|" + J + "|NULL|2|NULL");
}

TEST_F(TrashRestore, ASubtreeLeavesAnArchivedProjectTogether) {
    project(J);
    task({.id = T, .project = J});
    task({.id = C, .project = J, .parent = T});
    ASSERT_EQ(remove(uuid(500), "task", T, "cascade"), "null");
    sql("UPDATE projects SET status='completed',archived_at='2024-04-29T00:00:00Z'");
    ASSERT_EQ(bring_back(uuid(501), uuid(500)), "null");
    EXPECT_EQ(task_line(T), "NULL|NULL|NULL|2|NULL");
    // C keeps T as its parent because both come back in one batch and both leave the project; only
    // the link to J is cut.
    EXPECT_EQ(task_line(C), T + "|NULL|NULL|2|NULL");
}

TEST_F(TrashRestore, PromotedChildrenStayWhereTheyAre) {
    project(J);
    task({.id = T, .project = J});
    task({.id = C, .project = J, .parent = T});
    ASSERT_EQ(remove(uuid(500), "task", T, "promote"), "null");
    ASSERT_EQ(bring_back(uuid(501), uuid(500)), "null");
    EXPECT_EQ(task_line(T), "NULL|" + J + "|NULL|2|NULL");
    // Version 1 dates from the delete, which moved C up to the top level. The restore neither
    // raises it nor hangs C under T again.
    EXPECT_EQ(task_line(C), "NULL|" + J + "|NULL|1|NULL");
}

TEST_F(TrashRestore, AWholeProjectComesBackWithItsTreeAndClosesEveryTombstone) {
    const std::string A = uuid(20), A1 = uuid(21), B = uuid(22);
    project(J);
    section(X, J);
    task({.id = A, .project = J, .section = X});
    task({.id = A1, .project = J, .parent = A});
    task({.id = B, .project = J});
    ASSERT_EQ(remove(uuid(500), "project", J, "cascade"), "null");
    // B comes back another way, outside the deleted project, before the batch does.
    sql("UPDATE tasks SET deleted_at=NULL,project_id=NULL WHERE id='" + B + "'");

    ASSERT_EQ(bring_back(uuid(501), uuid(500)), "null");
    EXPECT_EQ(text("SELECT coalesce(deleted_at,'live')||'|'||version FROM projects"), "live|2");
    EXPECT_EQ(task_line(A), "NULL|" + J + "|" + X + "|2|NULL");
    EXPECT_EQ(task_line(A1), A + "|" + J + "|" + X + "|2|NULL");
    // B is already live, so the restore leaves it out: version 1 is from the delete, and it is not
    // pulled back into J.
    EXPECT_EQ(task_line(B), "NULL|NULL|NULL|1|NULL");
    EXPECT_EQ(text("SELECT restored_at FROM trash_batches"), RESTORED_AT);
    // Four tombstones are closed, for J, A, A1 and B, including the one of B, whose row the
    // restore did not touch.
    EXPECT_EQ(store_test::row_values(*db_->pool,
                                     "SELECT entity_type||'|'||restored_at FROM "
                                     "deletion_tombstones ORDER BY entity_id"),
              (std::vector<std::string>{"project|" + RESTORED_AT, "task|" + RESTORED_AT,
                                        "task|" + RESTORED_AT, "task|" + RESTORED_AT}));
}

TEST_F(TrashRestore, ADetachedProjectComesBackAloneWithItsOwnLinks) {
    const std::string A = uuid(20), A1 = uuid(21), B = uuid(22), R = uuid(30);
    project(J);
    task({.id = A, .project = J});
    task({.id = A1, .project = J, .parent = A});
    task({.id = B, .project = J});
    depends(A1, B);
    record(R);
    link(R, "project", J);
    ASSERT_EQ(remove(uuid(500), "project", J, "detach"), "null");
    ASSERT_EQ(bring_back(uuid(501), uuid(500)), "null");
    EXPECT_EQ(text("SELECT coalesce(deleted_at,'live') FROM projects"), "live");
    // Detaching left the tasks live without a project, and restoring J does not gather them again.
    // A1 still hangs under A, but its dependency on B stays gone.
    EXPECT_EQ(task_line(A), "NULL|NULL|NULL|1|NULL");
    EXPECT_EQ(task_line(A1), A + "|NULL|NULL|2|NULL");
    EXPECT_EQ(number("SELECT count(*) FROM task_dependencies"), 0);
    EXPECT_EQ(store_test::row_values(*db_->pool,
                                     "SELECT record_id||'>'||target_type||':'||target_id FROM "
                                     "record_links"),
              std::vector<std::string>{R + ">project:" + J});
}

TEST_F(TrashRestore, SavedLinksAndDependenciesComeBackOnlyWhereTheyFit) {
    const std::string A = uuid(20), B = uuid(21), Q = uuid(22), Q1 = uuid(23), KT = uuid(24),
                      C1 = uuid(25), C2 = uuid(26), D = uuid(27);
    const std::string R1 = uuid(30), R2 = uuid(31), R3 = uuid(32);
    project(J);
    project(K);
    for (const std::string& id : {A, B, Q, C1, C2, D}) task({.id = id, .project = J});
    task({.id = Q1, .project = J, .parent = Q});
    task({.id = KT, .project = K});
    depends(A, D);  // A waits for D, and D for B: B waiting for A would close a loop
    depends(D, B);
    for (const std::string& id : {R1, R2, R3}) record(id);
    sql("UPDATE records SET deleted_at='2024-04-29T00:00:00Z' WHERE id='" + R2 + "'");
    // This link exists before the restore and is also in the saved list, so it must end up there
    // once, without an error.
    link(R3, "task", A);
    const auto saved = [](const std::string& record, const std::string& type,
                          const std::string& target) {
        return json{{"recordId", record}, {"targetType", type}, {"targetId", target}};
    };
    // The outer lists of pairs need json::array: in plain braces, nlohmann::json turns a list made
    // up of pairs that begin with a string into an object. The payload names no tasks, so the
    // restore has only links and dependencies to bring back.
    const json payload = {
        {"tasks", json::array()},
        {"deletedIds", json::array()},
        {"links",
         {saved(R1, "task", A), saved(R2, "task", A), saved(R3, "task", A), saved(R1, "project", J),
          saved(R1, "project", A), saved(R1, "task", uuid(99)), json{{"recordId", R1}}}},
        {"dependencies",
         json::array({json::array({C2, C1}), json::array({C1, Q}), json::array({Q, C1}),
                      json::array({KT, C1}), json::array({B, A}), json::array({C1, uuid(99)})})},
        {"mode", "promote"}};
    batch(uuid(500), "task", uuid(98), payload.dump(), "2024-04-28T10:00:00.000Z");

    ASSERT_EQ(bring_back(uuid(501), uuid(500)), "null");
    // Left out are the link of the trashed record R2, the project link whose target A is a task,
    // the link to the unknown task 99 and the entry that has just a recordId. An entry that does
    // not fit is skipped and does not fail the batch.
    EXPECT_EQ(
        store_test::row_values(*db_->pool,
                               "SELECT record_id||'>'||target_type||':'||target_id FROM "
                               "record_links ORDER BY 1"),
        (std::vector<std::string>{R1 + ">project:" + J, R1 + ">task:" + A, R3 + ">task:" + A}));
    // Of the six saved pairs, read as task then predecessor, only C2 after C1 is added. Q has a
    // subtask and is refused on either side, KT is in another project, B after A would close the
    // loop A, D, B, and task 99 does not exist. The other two rows were there before.
    EXPECT_EQ(store_test::row_values(*db_->pool,
                                     "SELECT task_id||'>'||predecessor_id FROM "
                                     "task_dependencies ORDER BY 1"),
              (std::vector<std::string>{A + ">" + D, C2 + ">" + C1, D + ">" + B}));
}

TEST_F(TrashRestore, ACheckedRestoreHoldsOnlyForTheOneTaskTheClientSaw) {
    const std::string D = uuid(20), E = uuid(21);
    project(J);
    task({.id = D, .version = 4});
    task({.id = E, .project = J});
    task({.id = uuid(22), .project = J, .parent = E});
    ASSERT_EQ(remove(uuid(500), "task", D, "cascade", 4), "null");
    ASSERT_EQ(remove(uuid(501), "task", E, "cascade"), "null");
    ASSERT_EQ(remove(uuid(502), "project", J, "detach"), "null");
    const std::string detail = "STATE_CONFLICT:删除内容已变化，请在原回收站核对";
    const std::string before = state();
    // The delete raised D from 4 to 5, so a client that still names 4 saw an older state.
    EXPECT_EQ(store_text(uuid(600), restore_checked(uuid(500), pairs({{D, 4}}))), detail);
    // Both versions are right here; the batch is refused because it holds two tasks. The detached
    // project below holds none, and an empty list is refused as well.
    EXPECT_EQ(store_text(uuid(601), restore_checked(uuid(501), pairs({{E, 1}, {uuid(22), 1}}))),
              detail);
    EXPECT_EQ(store_text(uuid(602), restore_checked(uuid(502), json::array())), detail);
    EXPECT_EQ(send(uuid(603), restore_checked(uuid(500), pairs({{D, 4}}))), kConflict);
    EXPECT_EQ(state(), before);

    // Naming version 5 fits, and the restore raises the task to 6, which is the version the next
    // delete has to name.
    ASSERT_EQ(send(uuid(604), restore_checked(uuid(500), pairs({{D, 5}})), RESTORED_AT), "null");
    EXPECT_EQ(task_line(D), "NULL|NULL|NULL|6|NULL");

    ASSERT_EQ(remove(uuid(503), "task", D, "cascade", 6), "null");
    // Clearing the mark by hand leaves version 7 in place, so the pair {D, 7} still matches but
    // the task is no longer in the trash. This conflict comes without the detail text.
    sql("UPDATE tasks SET deleted_at=NULL WHERE id='" + D + "'");
    EXPECT_EQ(store_text(uuid(605), restore_checked(uuid(503), pairs({{D, 7}}))), "STATE_CONFLICT");
    EXPECT_EQ(send(uuid(606), restore_checked(uuid(503), pairs({{D, 7}}))), kConflict);
}

TEST_F(TrashRestore, ADamagedPayloadRestoresNothing) {
    task({.id = T});
    ASSERT_EQ(remove(uuid(500), "task", T, "cascade"), "null");
    const std::string good = text("SELECT payload FROM trash_batches");
    struct Case {
        std::string path;
        json value;
        std::string store;  // the store's text, where it is fixed
    };
    const std::vector<Case> cases = {
        {"/links", json::object(), "Invalid saved links"},
        {"/tasks", json::array({json::array({T})}), ""},
        {"/tasks", "x", ""},
        {"/deletedIds", json::array({1}), ""},
        {"/dependencies", json::array({json::array({T})}), ""},
    };
    int operation = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.value.dump());
        // Every case damages a fresh copy of the good payload, so one fault is tested at a time.
        // The batch itself can be reused because each refused restore leaves it open.
        json damaged = json::parse(good);
        damaged[json::json_pointer(c.path)] = c.value;
        sql("UPDATE trash_batches SET payload='" + damaged.dump() + "'");
        const std::string before = state();
        const std::string store = store_text(uuid(operation++), restore(uuid(500)));
        if (!c.store.empty()) {
            EXPECT_EQ(store, c.store);
        }
        EXPECT_NE(store, "ok");
        // A new operation id keeps this attempt apart from the one made on the store. Whatever the
        // store reports, the command answers with the one general text.
        EXPECT_EQ(bring_back(uuid(operation++), uuid(500)), kGeneric);
        EXPECT_EQ(state(), before);
    }
}

}  // namespace
