/*
 * Deletes tasks and projects through the trash command and checks what happens to the live rows,
 * what the batch saves and which requests are refused. A task goes either with its subtree or
 * alone, with its children moved up; a project goes either with its tasks or alone, with the tasks
 * kept. In each case the batch stores the affected tasks, links and dependencies as they were
 * before, and a tombstone marks each deleted entity. The operation id ties these rows together,
 * since it is also the id of the batch and of the journal row. Refused requests are checked by
 * comparing the row counts before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/commands/trash_commands_fixture.h"

namespace {

using nlohmann::json;
using trash_test::kConflict;
using trash_test::kGeneric;
using trash_test::kOccurredAt;
using trash_test::TaskRow;
using trash_test::uuid;

// The numbers are chosen for their order: T, C1, C2, G is both the id order and the order in which
// a parent comes before its child. Expected lists and pair indexes depend on it.
const std::string J = uuid(1);
const std::string X = uuid(2);
const std::string T = uuid(10);
const std::string C1 = uuid(11);
const std::string C2 = uuid(12);
const std::string G = uuid(13);
const std::string R = uuid(30);
const std::string O1 = uuid(500);

class TrashDelete : public trash_test::TrashFixture {
  protected:
    // T ("写周报", version 3, in J and X) with children C1 and C2; C2 has child G.
    void tree() {
        // A parent has to be inserted before its children. The children are given no section here,
        // yet the tests read X for all of them: they take it over from the parent at insertion.
        project(J);
        section(X, J);
        task({.id = T, .title = "写周报", .project = J, .section = X, .version = 3});
        task({.id = C1, .project = J, .parent = T});
        task({.id = C2, .project = J, .parent = T});
        task({.id = G, .project = J, .parent = C2});
    }
    json batch_payload(const std::string& id) {
        return json::parse(text("SELECT payload FROM trash_batches WHERE id='" + id + "'"));
    }
};

TEST_F(TrashDelete, TheTaskListMustBeTheWholeLiveListAtItsVersions) {
    tree();
    const std::string before = counts();
    json short_list = delete_action("task", T, 3, "promote");
    // Drops the first pair in id order, which is T's own.
    short_list["expectedTasks"].erase(short_list["expectedTasks"].begin());
    json outdated = delete_action("task", T, 3, "promote");
    // Index 1 is C1, stored at version 0. T's version stays right, so this shows that each pair is
    // compared and not just the target's.
    outdated["expectedTasks"][1][1] = 7;
    json extra = delete_action("task", T, 3, "promote");
    extra["expectedTasks"].push_back({uuid(99), 0});
    // These two carry a second mistake besides the short list. The conflict answer shows that the
    // list is checked before the mode and the target type.
    json stale_and_bad_mode = short_list;
    stale_and_bad_mode["mode"] = "x";
    json stale_and_bad_type = short_list;
    stale_and_bad_type["targetType"] = "record";
    // Each action gets its own id, so that no answer can come from a replay.
    int operation = 600;
    for (const json& action :
         {short_list, outdated, extra, stale_and_bad_mode, stale_and_bad_type}) {
        EXPECT_EQ(send(uuid(operation++), action), kConflict) << action.dump();
    }
    EXPECT_EQ(counts(), before);

    json shuffled = delete_action("task", T, 3, "promote");
    std::reverse(shuffled["expectedTasks"].begin(), shuffled["expectedTasks"].end());
    ASSERT_EQ(send(O1, shuffled), "null");
    const std::string after = counts();
    EXPECT_EQ(send(O1, shuffled), "null");  // a replay
    EXPECT_EQ(counts(), after);
    // O1 has already been used for a deletion. The same id with different content is neither a
    // replay nor a new write: it is refused, and the failure is logged under that id.
    EXPECT_EQ(send(O1, {{"type", "settings"}, {"recoveryDays", 5}, {"expectedVersion", 0}}),
              kGeneric);
    EXPECT_EQ(counts(), after);
    EXPECT_EQ(log_lines().back()["stage"], "trash_write");
    EXPECT_EQ(log_lines().back()["operationId"], O1);
}

TEST_F(TrashDelete, PromotingKeepsTheChildrenLiveAtTheTopLevel) {
    tree();
    const json action = delete_action("task", T, 3, "promote");
    ASSERT_EQ(send(O1, action), "null");

    // T keeps its project and section and goes from version 3 to 4. Its children lose the parent
    // and rise from 0 to 1, while G still hangs below C2 and stays at 0, as promotion moves only
    // the direct children.
    EXPECT_EQ(task_line(T), "NULL|" + J + "|" + X + "|4|" + kOccurredAt);
    EXPECT_EQ(task_line(C1), "NULL|" + J + "|" + X + "|1|NULL");
    EXPECT_EQ(task_line(C2), "NULL|" + J + "|" + X + "|1|NULL");
    EXPECT_EQ(task_line(G), C2 + "|" + J + "|" + X + "|0|NULL");

    EXPECT_EQ(store_test::first_row_values(
                  *db_->pool,
                  "SELECT target_type,target_id,title,deleted_at,restored_at,recovery_started_at "
                  "FROM trash_batches WHERE id='" +
                      O1 + "'"),
              "task|" + T + "|写周报|" + kOccurredAt + "|NULL|2024-05-01T08:30:00.000Z");
    // The rows as they were, in id order, with their keys in the written order.
    const auto state = [&](const std::string& id, const std::string& title, int version,
                           const std::string& parent) {
        return R"({"id":")" + id + R"(","title":")" + title + R"(","version":)" +
               std::to_string(version) + R"(,"projectId":")" + J + R"(","parentTaskId":)" + parent +
               R"(,"sectionId":")" + X + R"("})";
    };
    // Compared as text and not as parsed JSON, so the key order counts too. C1 and C2 are saved
    // because their rows change, but deletedIds names only T; G is not changed and is left out.
    EXPECT_EQ(text("SELECT payload FROM trash_batches"),
              R"({"tasks":[)" + state(T, "写周报", 3, "null") + "," +
                  state(C1, "任务", 0, "\"" + T + "\"") + "," +
                  state(C2, "任务", 0, "\"" + T + "\"") + R"(],"deletedIds":[")" + T +
                  R"("],"links":[],"dependencies":[],"mode":"promote"})");
    EXPECT_EQ(store_test::row_values(*db_->pool, "SELECT * FROM deletion_tombstones"),
              std::vector<std::string>{"task|" + T + "|" + O1 + "|" + kOccurredAt + "|NULL"});

    // send() builds its request with keys in sorted order, but the stored payload starts with
    // operationId and lists type first. The text is therefore written in a fixed order of its own
    // and is not a copy of the request.
    const std::string payload =
        R"({"operationId":")" + O1 +
        R"(","occurredAt":"2024-04-28T10:00:00Z","action":{"type":"delete","targetType":"task","id":")" +
        T + R"(","expectedVersion":3,"mode":"promote","confirmAll":false,"expectedTasks":)" +
        action["expectedTasks"].dump() + "}}";
    // The journal row is filed under the batch, whose id is the operation id, so O1 appears as
    // both id and entity_id.
    EXPECT_EQ(text("SELECT id||'|'||entity_id||'|'||kind||'|'||occurred_at||'|'||payload FROM "
                   "content_events"),
              O1 + "|" + O1 + "|trash|" + kOccurredAt + "|" + payload);
    EXPECT_EQ(
        text("SELECT operation_id||'|'||kind||'|'||payload||'|'||created_at FROM sync_outbox"),
        O1 + "|trash|" + payload + "|" + kOccurredAt);
}

TEST_F(TrashDelete, ACascadeTakesTheSubtreeWithItsDependenciesAndLinks) {
    project(J);
    task({.id = T, .project = J});
    task({.id = C1, .project = J, .parent = T});
    task({.id = C2, .project = J, .parent = T});
    task({.id = G, .project = J});
    // One dependency lies inside the subtree and the other crosses its edge, as G stays live. Both
    // have to go, since either would name a deleted task.
    depends(C2, C1);
    depends(G, C2);
    record(R);
    link(R, "task", C1);
    link(R, "task", G);

    ASSERT_EQ(send(O1, delete_action("task", T, 0, "cascade")), "null");
    // The deleted rows keep their parent and project, so the shape of the subtree survives in the
    // table; only the version and the deletion time change.
    EXPECT_EQ(task_line(T), "NULL|" + J + "|NULL|1|" + kOccurredAt);
    EXPECT_EQ(task_line(C1), T + "|" + J + "|NULL|1|" + kOccurredAt);
    EXPECT_EQ(task_line(C2), T + "|" + J + "|NULL|1|" + kOccurredAt);
    const json saved = batch_payload(O1);
    // Each pair is [task, predecessor], so the crossing dependency is saved with the live task G
    // first.
    EXPECT_EQ(saved["dependencies"], json::array({json::array({C2, C1}), json::array({G, C2})}));
    EXPECT_EQ(saved["links"], json({{{"recordId", R}, {"targetType", "task"}, {"targetId", C1}}}));
    std::vector<std::string> deleted = saved["deletedIds"];
    // Sorted first, so the check does not depend on the order in which the subtree was collected.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{T, C1, C2}));
    EXPECT_EQ(saved["tasks"].size(), 3u);
    EXPECT_EQ(number("SELECT count(*) FROM task_dependencies"), 0);
    // Only the link to C1 is removed. G is live and keeps its link, and the record itself is not
    // touched.
    EXPECT_EQ(store_test::row_values(*db_->pool, "SELECT target_id FROM record_links"),
              std::vector<std::string>{G});
    EXPECT_EQ(number("SELECT count(*) FROM records"), 1);
    EXPECT_EQ(
        store_test::row_values(*db_->pool,
                               "SELECT entity_type||':'||entity_id FROM deletion_tombstones ORDER "
                               "BY entity_id"),
        (std::vector<std::string>{"task:" + T, "task:" + C1, "task:" + C2}));
}

TEST_F(TrashDelete, DetachingKeepsTheTreeOutsideTheProject) {
    const std::string A = uuid(20), A1 = uuid(21), B = uuid(22), E = uuid(40), R2 = uuid(31);
    project(J, "项目J", 2);
    section(X, J);
    task({.id = A, .project = J, .section = X});
    task({.id = A1, .project = J, .parent = A});
    task({.id = B, .project = J});
    // Both tasks stay live when the project is detached, yet their dependency is removed and can
    // be found only in the batch.
    depends(A1, B);
    recurrence_template(E, J, true);
    recurrence_template(uuid(41), J, false);
    record(R2);
    link(R2, "project", J);
    link(R2, "task", A1);

    ASSERT_EQ(send(O1, delete_action("project", J, 2, "detach")), "null");
    // All three tasks lose project and section but stay live. A1 keeps its parent A and ends at
    // version 2, while A and B end at 1.
    EXPECT_EQ(task_line(A), "NULL|NULL|NULL|1|NULL");
    EXPECT_EQ(task_line(A1), A + "|NULL|NULL|2|NULL");
    EXPECT_EQ(task_line(B), "NULL|NULL|NULL|1|NULL");
    EXPECT_EQ(number("SELECT count(*) FROM task_dependencies"), 0);
    // The link to the project is removed and saved; the link to A1 stays, as that task is still
    // live.
    EXPECT_EQ(
        store_test::row_values(*db_->pool, "SELECT target_type||':'||target_id FROM record_links"),
        std::vector<std::string>{"task:" + A1});
    // The enabled template is switched off and goes to version 1. The one that was already off is
    // left at version 0, so only a real change counts.
    EXPECT_EQ(store_test::row_values(*db_->pool,
                                     "SELECT id||':'||enabled||':'||version FROM "
                                     "recurrence_templates ORDER BY id"),
              (std::vector<std::string>{E + ":0:1", uuid(41) + ":0:0"}));
    EXPECT_EQ(text("SELECT deleted_at||'|'||version FROM projects"),
              std::string(kOccurredAt) + "|3");
    const json saved = batch_payload(O1);
    // No task went to the trash, so deletedIds is empty, although all three tasks are saved below
    // because their rows changed.
    EXPECT_EQ(saved["deletedIds"], json::array());
    EXPECT_EQ(saved["mode"], "detach");
    EXPECT_EQ(saved["dependencies"], json::array({json::array({A1, B})}));
    EXPECT_EQ(saved["links"],
              json({{{"recordId", R2}, {"targetType", "project"}, {"targetId", J}}}));
    ASSERT_EQ(saved["tasks"].size(), 3u);
    // Index 1 is A1 in id order. The values are those from before the deletion: version 0, project
    // J and the section inherited from A.
    EXPECT_EQ(saved["tasks"][1], json({{"id", A1},
                                       {"title", "任务"},
                                       {"version", 0},
                                       {"projectId", J},
                                       {"parentTaskId", A},
                                       {"sectionId", X}}));
    EXPECT_EQ(store_test::row_values(*db_->pool,
                                     "SELECT entity_type||':'||entity_id FROM deletion_tombstones"),
              std::vector<std::string>{"project:" + J});
    EXPECT_EQ(text("SELECT title FROM trash_batches"), "项目J");
}

TEST_F(TrashDelete, AWholeProjectGoesWithEveryTaskAndEveryLink) {
    const std::string A = uuid(20), A1 = uuid(21), R2 = uuid(31), EMPTY = uuid(3);
    project(J);
    project(EMPTY, "空");
    task({.id = A, .project = J});
    task({.id = A1, .project = J, .parent = A});
    // A task outside the project; it must not appear in deletedIds below.
    task({.id = uuid(23)});
    record(R2);
    link(R2, "project", J);
    link(R2, "task", A1);

    ASSERT_EQ(send(O1, delete_action("project", J, 0, "cascade", true)), "null");
    EXPECT_EQ(task_line(A), "NULL|" + J + "|NULL|1|" + kOccurredAt);
    EXPECT_EQ(task_line(A1), A + "|" + J + "|NULL|1|" + kOccurredAt);
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 0);
    const json saved = batch_payload(O1);
    EXPECT_EQ(saved["deletedIds"], json({A, A1}));
    // Both the link to the project and the link to its task are saved, where detaching saves the
    // project's link alone.
    EXPECT_EQ(saved["links"].size(), 2u);
    EXPECT_EQ(store_test::row_values(*db_->pool,
                                     "SELECT entity_type||':'||entity_id FROM deletion_tombstones "
                                     "ORDER BY entity_type,entity_id"),
              (std::vector<std::string>{"project:" + J, "task:" + A, "task:" + A1}));

    // A project without tasks still gets a batch, with empty lists, and one tombstone for the
    // project itself.
    ASSERT_EQ(send(uuid(501), delete_action("project", EMPTY, 0, "cascade", true)), "null");
    EXPECT_EQ(batch_payload(uuid(501)),
              json::parse(
                  R"({"tasks":[],"deletedIds":[],"links":[],"dependencies":[],"mode":"cascade"})"));
    EXPECT_EQ(
        number("SELECT count(*) FROM deletion_tombstones WHERE operation_id='" + uuid(501) + "'"),
        1);
}

TEST_F(TrashDelete, RefusalsWriteNothing) {
    const std::string A = uuid(20), A2 = uuid(21), GONE = uuid(4);
    tree();
    project(GONE, "已删");
    sql("UPDATE projects SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + GONE + "'");
    task({.id = A, .project = J});
    task({.id = A2, .project = J, .parent = A});
    // Trashed by SQL before any action is built, so the live lists read by delete_action() are
    // correct and each case fails for its own reason.
    sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + A2 + "'");
    const std::string before = counts();
    struct Case {
        json action;
        std::string answer;
    };
    // With a correct list the checks on mode, type and confirmation give their own texts. A wrong
    // version (2 for T, which is stored at 3), a trashed target and an id without a row all share
    // the conflict answer.
    const std::vector<Case> cases = {
        {delete_action("project", J, 0, "cascade"), "ERR:整项目删除需要额外确认"},
        {delete_action("project", J, 0, "x"), "ERR:请选择保留任务或整项目删除"},
        {delete_action("task", T, 3, "x"), "ERR:请选择删除子项或提升子项"},
        {delete_action("record", T, 3, "cascade"), "ERR:删除类型无效"},
        {delete_action("task", T, 2, "cascade"), kConflict},
        {delete_action("task", A2, 0, "cascade"), kConflict},
        {delete_action("project", J, 1, "detach"), kConflict},
        {delete_action("project", GONE, 0, "detach"), kConflict},
        {delete_action("project", uuid(5), 0, "detach"), kConflict},
    };
    int operation = 600;
    for (const Case& c : cases) {
        EXPECT_EQ(send(uuid(operation++), c.action), c.answer) << c.action.dump();
    }
    EXPECT_EQ(counts(), before);
    // One log line per refusal, counted from an empty log.
    EXPECT_EQ(log_lines().size(), cases.size());
    // The first case again, now with confirmAll set: it passes, so the confirmation was all that
    // was missing.
    EXPECT_EQ(send(O1, delete_action("project", J, 0, "cascade", true)), "null");
}

TEST_F(TrashDelete, ALaterDeletionTakesTheTombstoneOver) {
    task({.id = T});
    // An earlier deletion that was restored, so the row has a restored_at. The new deletion must
    // replace the operation and time and clear restored_at, leaving one row for the task and not
    // two.
    sql("INSERT INTO deletion_tombstones(entity_type,entity_id,operation_id,deleted_at,"
        "restored_at) VALUES('task','" +
        T + "','" + uuid(400) + "','2024-03-01T00:00:00Z','2024-03-02T00:00:00Z')");
    ASSERT_EQ(send(O1, delete_action("task", T, 0, "promote")), "null");
    EXPECT_EQ(store_test::row_values(*db_->pool, "SELECT * FROM deletion_tombstones"),
              std::vector<std::string>{"task|" + T + "|" + O1 + "|" + kOccurredAt + "|NULL"});
}

}  // namespace
