/*
 * Saves the recovery window and reads the trash snapshot, comparing the JSON it returns with rows
 * set up directly or through real deletes. Entries are computed at read time: the expiry is the
 * batch's recovery start plus the window now in the settings, and canRestore compares that with
 * the clock. A test can therefore change an entry by moving the clock or saving a new window,
 * without touching the batch.
 */
#include <gtest/gtest.h>

#include "app/commands/trash_commands_fixture.h"

namespace {

using nlohmann::json;
using trash_test::kConflict;
using trash_test::kReadFailed;
using trash_test::TaskRow;
using trash_test::uuid;

const std::string J = uuid(1);
const std::string K = uuid(2);

json settings(std::int64_t days, std::int64_t expected) {
    return {{"type", "settings"}, {"recoveryDays", days}, {"expectedVersion", expected}};
}

using TrashSettings = trash_test::TrashFixture;
using TrashSnapshot = trash_test::TrashFixture;

TEST_F(TrashSettings, TheWindowIsSavedUnderItsVersionWithinItsBounds) {
    // Expecting version 0 means that no window has been saved yet. The save creates the row at
    // version 1.
    ASSERT_EQ(send(uuid(500), settings(60, 0)), "null");
    EXPECT_EQ(text("SELECT recovery_days||'|'||version FROM trash_settings"), "60|1");
    EXPECT_EQ(send(uuid(501), settings(90, 0)), kConflict);
    // Saving the same 60 days again still raises the version, so a client holding version 1 is out
    // of date afterwards.
    ASSERT_EQ(send(uuid(502), settings(60, 1)), "null");
    EXPECT_EQ(text("SELECT recovery_days||'|'||version FROM trash_settings"), "60|2");
    for (std::int64_t days : {0, 3651, -5}) {
        // The ids stay distinct for the three values: 600, 4251 and 595. None of these saves
        // raises the version, which is why the next one still expects 2.
        EXPECT_EQ(send(uuid(600 + int(days)), settings(days, 2)),
                  "ERR:恢复窗口须为1至3650天的整数");
    }
    EXPECT_EQ(send(uuid(503), settings(1, 2)), "null");
    EXPECT_EQ(send(uuid(504), settings(3650, 3)), "null");
    EXPECT_EQ(snapshot()["settings"], json({{"recoveryDays", 3650}, {"version", 4}}));
    // Eight saves were sent and four succeeded. The conflict and the three values out of bounds
    // leave no event.
    EXPECT_EQ(number("SELECT count(*) FROM content_events WHERE kind='trash'"), 4);
}

TEST_F(TrashSnapshot, AnEmptyWorkspaceShowsTheDefaultWindowAndThePolicy) {
    // With no settings row the window reads as 30 days at version 0, the very version a first save
    // has to expect.
    EXPECT_EQ(
        snapshot(),
        json::parse(
            R"({"tasks":[],"projects":[],"entries":[],"settings":{"recoveryDays":30,"version":0},"recoveryPolicy":"本地恢复窗口默认30天，可调整为1至3650天；按当前设置从删除时起计算。到期不可恢复，但删除内容和同步删除标记仍独立保留，不会物理清除。"})"));
}

TEST_F(TrashSnapshot, ListsLiveTasksAndProjectsWithWhatTheirDeletionTouches) {
    project(K, "乙");
    project(J, "乙");
    project(uuid(3), "甲");
    project(uuid(4), "已删");
    sql("UPDATE projects SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + uuid(4) + "'");
    recurrence_template(uuid(40), J, true);
    recurrence_template(uuid(41), J, true);
    recurrence_template(uuid(42), J, false);
    record(uuid(30));
    record(uuid(31));
    link(uuid(30), "project", J);
    link(uuid(31), "project", J);
    // This link has the id of J but the type "task", so it must not count for the project. J ends
    // with two links, and with two templates because the third is created with false.
    link(uuid(31), "task", J);
    link(uuid(30), "project", uuid(5));
    section(uuid(6), J);
    task({.id = uuid(12), .title = "乙任务", .project = J, .section = uuid(6), .version = 2});
    task({.id = uuid(11), .project = J, .parent = uuid(12)});
    task({.id = uuid(13)});
    sql("UPDATE tasks SET deleted_at='2024-04-01T00:00:00Z' WHERE id='" + uuid(13) + "'");

    const json read = snapshot();
    // Task 11 comes first although it was inserted later and its title sorts after the other one
    // in byte order. It was given no section and shows that of its parent.
    EXPECT_EQ(read["tasks"], json({{{"id", uuid(11)},
                                    {"title", "任务"},
                                    {"version", 0},
                                    {"projectId", J},
                                    {"parentTaskId", uuid(12)},
                                    {"sectionId", uuid(6)}},
                                   {{"id", uuid(12)},
                                    {"title", "乙任务"},
                                    {"version", 2},
                                    {"projectId", J},
                                    {"parentTaskId", nullptr},
                                    {"sectionId", uuid(6)}}}));
    // J and K share a title and K was inserted first, so J in front shows that the id settles a
    // tie. The deleted project 4 is not listed.
    EXPECT_EQ(
        read["projects"],
        json({{{"id", J}, {"title", "乙"}, {"version", 0}, {"templateCount", 2}, {"linkCount", 2}},
              {{"id", K}, {"title", "乙"}, {"version", 0}, {"templateCount", 0}, {"linkCount", 0}},
              {{"id", uuid(3)},
               {"title", "甲"},
               {"version", 0},
               {"templateCount", 0},
               {"linkCount", 0}}}));  // names in byte order: 乙 is U+4E59, 甲 U+7532
}

TEST_F(TrashSnapshot, EntriesDescribeEachOpenBatchByItsDeletion) {
    const std::string TOP = uuid(10), PARENT = uuid(11), SUB = uuid(12), TREE = uuid(13);
    project(J);
    project(K, "保留任务");
    task({.id = TOP, .project = J, .version = 4});
    task({.id = PARENT, .project = J});
    task({.id = SUB, .project = J, .parent = PARENT});
    task({.id = TREE});
    task({.id = uuid(14), .parent = TREE});
    task({.id = uuid(15), .project = K});
    // The four deletes carry request times one second apart, which gives the entries a definite
    // order, newest first.
    ASSERT_EQ(send(uuid(501), delete_action("task", TOP, 4, "cascade"), "2024-04-28T10:00:01Z"),
              "null");
    ASSERT_EQ(send(uuid(502), delete_action("task", SUB, 0, "cascade"), "2024-04-28T10:00:02Z"),
              "null");
    ASSERT_EQ(send(uuid(503), delete_action("task", TREE, 0, "promote"), "2024-04-28T10:00:03Z"),
              "null");
    ASSERT_EQ(send(uuid(504), delete_action("project", K, 0, "detach"), "2024-04-28T10:00:04Z"),
              "null");

    const json entries = snapshot()["entries"];
    ASSERT_EQ(entries.size(), 4u);
    // simpleTask is compared as the number 0 or 1, while canRestore further down is a real
    // boolean; nlohmann::json does not treat true and 1 as equal.
    const auto summary = [](const json& e) {
        return json::array({e["id"], e["taskId"], e["version"], e["projectId"], e["targetType"],
                            e["taskCount"], e["simpleTask"]});
    };
    // Simple by its payload alone (one task without a parent); the page also asks for "task".
    EXPECT_EQ(summary(entries[0]), json({uuid(504), K, nullptr, nullptr, "project", 0, 1}));
    // For a project entry taskId holds the project's id, and version and projectId are null. The
    // batch of TREE holds one task, since its child was promoted and stayed live.
    EXPECT_EQ(summary(entries[1]), json({uuid(503), TREE, 1, nullptr, "task", 1, 0}));
    EXPECT_EQ(summary(entries[2]), json({uuid(502), SUB, 1, J, "task", 1, 0}));
    EXPECT_EQ(summary(entries[3]), json({uuid(501), TOP, 5, J, "task", 1, 1}));
    EXPECT_EQ(entries[3]["title"], "任务");
    EXPECT_EQ(entries[3]["deletedAt"], "2024-04-28T10:00:01Z");
    // The window starts at the clock's time of the delete, not at the request time of 28 April
    // shown as deletedAt. Thirty days from 1 May give 31 May.
    EXPECT_EQ(entries[3]["recoveryStartedAt"], "2024-05-01T08:30:00.000Z");
    EXPECT_EQ(entries[3]["expiresAt"], "2024-05-31T08:30:00.000Z");
    EXPECT_EQ(entries[3]["canRestore"], true);

    sql("UPDATE trash_batches SET restored_at='2024-04-29T00:00:00Z' WHERE id='" + uuid(503) + "'");
    EXPECT_EQ(snapshot()["entries"].size(), 3u);
}

TEST_F(TrashSnapshot, TheDeadlineFollowsTheCurrentWindow) {
    const std::string payload =
        R"({"tasks":[],"deletedIds":[],"links":[],"dependencies":[],"mode":"detach"})";
    batch(uuid(501), "project", J, payload, "2024-04-01T08:30:00.000Z", "2024-04-01T08:30:00Z");
    batch(uuid(500), "project", K, payload, "2024-04-01T08:30:00.000Z", "2024-04-01T08:30:00Z");
    json entries = snapshot()["entries"];
    EXPECT_EQ(entries[0]["id"], uuid(500));  // the same deletion time: by id
    EXPECT_EQ(entries[0]["expiresAt"], "2024-05-01T08:30:00.000Z");
    // The fixture's clock stands exactly at the deadline here, and that instant no longer counts
    // as restorable; one millisecond earlier does.
    EXPECT_EQ(entries[0]["canRestore"], false);
    at("2024-05-01T08:29:59.999Z");
    EXPECT_EQ(snapshot()["entries"][0]["canRestore"], true);
    // Putting the clock back on the old deadline makes the longer window the only reason for
    // canRestore to turn true: 60 days from 1 April end on 31 May.
    at("2024-05-01T08:30:00Z");
    ASSERT_EQ(send(uuid(600), settings(60, 0)), "null");
    entries = snapshot()["entries"];
    EXPECT_EQ(entries[1]["expiresAt"], "2024-05-31T08:30:00.000Z");
    EXPECT_EQ(entries[1]["canRestore"], true);
}

TEST_F(TrashSnapshot, AnUnreadableRecoveryStartFailsTheRead) {
    for (const std::optional<std::string>& started :
         {std::optional<std::string>(), std::optional<std::string>("x")}) {
        // Both rounds insert batch 501, so the first row has to go before the second can be added.
        sql("DELETE FROM trash_batches");
        batch(uuid(501), "project", J, "{}", started);
        // One batch with a missing or unreadable start fails the whole snapshot; it is not dropped
        // from the list.
        EXPECT_EQ(call("trash_snapshot", "{}"), kReadFailed);
        const json line = log_lines().back();
        EXPECT_EQ(line["stage"], "trash_read");
        // A read carries no operation id, so the log line has the field with null in it.
        EXPECT_EQ(line["operationId"], nullptr);
    }
}

}  // namespace
