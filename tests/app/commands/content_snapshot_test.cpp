// content_snapshot through the dispatcher: the six lists, their rows and orders, and a failed
// read that is answered but not logged.
#include "app/commands/content_commands_fixture.h"

namespace {

using namespace content_test;
using nlohmann::json;
using review_test::uuid;

// Adds a reader that turns the command's answer into JSON for the tests to compare.
class ContentSnapshot : public ContentFixture {
  protected:
    // An error answer fails the test but yields a null value, since parsing the "ERR:" text would
    // throw. EXPECT is used because ASSERT macros return without a value and so need a void
    // function.
    json read() {
        const std::string answer = call("content_snapshot", "{}");
        EXPECT_FALSE(answer.starts_with("ERR:")) << answer;
        return answer.starts_with("ERR:") ? json() : json::parse(answer);
    }
};

// An empty list is sent as an empty array; a missing key or a null would fail this comparison.
TEST_F(ContentSnapshot, AFreshWorkspaceHasSixEmptyLists) {
    EXPECT_EQ(read(), json::parse(R"({"captures":[],"records":[],"tasks":[],"contexts":[],)"
                                  R"("events":[],"resolutions":[]})"));
}

// Builds one capture through real commands, resolved and then undone, and adds rows by SQL that
// these commands do not write. One snapshot is then compared with all of it.
TEST_F(ContentSnapshot, ListsTheContentSideAsWritten) {
    resolve_c1();
    const std::string undone = uuid(80);
    ASSERT_EQ(send(undo(O2, true), undone), "null");
    // Rows other features write: a waiting task, a parent whose only child is trashed, a weekly
    // review, a journal row of another kind, a capture deleted by sync with its resolution.
    const std::string waiting = uuid(81), parent = uuid(82), W = uuid(83), gone = uuid(84);
    sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at,waiting) VALUES('" + waiting +
        "','$OWNER','等','todo','temporary','2026-01-01T00:00:00Z',1)");
    sql("INSERT INTO tasks(id,owner_id,title,status,source,created_at) VALUES('" + parent +
        "','$OWNER','父','todo','temporary','2026-01-02T00:00:00Z')");
    sql("INSERT INTO tasks(id,owner_id,title,parent_task_id,status,source,created_at) VALUES('" +
        uuid(85) + "','$OWNER','子','" + parent + "','todo','temporary','x')");
    sql("UPDATE tasks SET deleted_at='y' WHERE id='" + uuid(85) + "'");
    sql("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) VALUES('" +
        W + "','$OWNER','周','','review','x','2020-01-01T00:00:00Z')");
    // Without a column list the seven values have to follow the column order of the table.
    sql("INSERT INTO weekly_reviews VALUES('" + W + "','2025-03-03','2025-03-09','','','','')");
    sql("INSERT INTO content_events(id,owner_id,entity_id,kind,occurred_at,payload) VALUES('" +
        uuid(86) + "','$OWNER','e','productivity','x','{\"a\":1}')");
    // This capture is hidden by its sync_deleted mark, so the captures list holds C1 alone, yet
    // its resolution is still listed below.
    sql("INSERT INTO captures(id,owner_id,raw_text,created_at,sync_deleted) VALUES('" + gone +
        "','$OWNER','同步删除','y',1)");
    sql("INSERT INTO resolutions(id,capture_id,outputs,created_at) VALUES('" + uuid(87) + "','" +
        gone + "','[]','y')");

    const json snapshot = read();
    ASSERT_EQ(snapshot["captures"].size(), 1u);
    // The undo brings the capture back to pending but keeps its resolution id. The raw text comes
    // back with its outer spaces and line break. Both outputs, T1 and R1, are still listed below,
    // so the 1 in retainedOutputs is not their count.
    EXPECT_EQ(snapshot["captures"][0], json({{"id", C1},
                                             {"rawText", "  买牛奶\n问房东 "},
                                             {"state", "pending"},
                                             {"version", 2},
                                             {"createdAt", kAt},
                                             {"resolutionId", O2},
                                             {"retainedOutputs", 1}}));
    ASSERT_EQ(snapshot["records"].size(), 2u);
    // weeklyReview is a JSON boolean, whereas leaf on a task is the number 1. The JSON comparison
    // treats true and 1 as different, so neither can be swapped for the other.
    EXPECT_EQ(snapshot["records"][0],
              json({{"id", R1},
                    {"title", ""},
                    {"body", "想法"},
                    {"recordType", "note"},
                    {"weeklyReview", false},
                    {"version", 0},
                    {"sourceCaptureId", C1},
                    {"updatedAt", kAt},
                    {"links", {{{"targetType", "project"}, {"targetId", J1}}}}}));
    EXPECT_EQ(snapshot["records"][1]["weeklyReview"], true);
    EXPECT_EQ(snapshot["records"][1]["links"], json::array());
    // Four task rows exist, but the trashed child is left out: T1, the waiting task and the parent
    // remain.
    ASSERT_EQ(snapshot["tasks"].size(), 3u);
    EXPECT_EQ(snapshot["tasks"][0], json({{"id", T1},
                                          {"title", "打电话"},
                                          {"projectId", J1},
                                          {"status", "todo"},
                                          {"version", 0},
                                          {"sourceCaptureId", C1},
                                          {"leaf", 1}}));
    EXPECT_EQ(snapshot["tasks"][1]["status"], "waiting");
    // The parent's one child is trashed, so it is reported as a leaf.
    EXPECT_EQ(snapshot["tasks"][2]["leaf"], 1);
    EXPECT_EQ(snapshot["contexts"], json::array());
    // Most recently inserted first, of every kind, the payload as JSON.
    ASSERT_EQ(snapshot["events"].size(), 4u);
    // Of the four events, one is the inserted row and one the undo; the other two come from
    // resolve_c1().
    EXPECT_EQ(snapshot["events"][0]["kind"], "productivity");
    EXPECT_EQ(snapshot["events"][0]["payload"], json({{"a", 1}}));
    EXPECT_EQ(snapshot["events"][1]["id"], undone);
    EXPECT_EQ(snapshot["events"][1]["payload"]["action"]["type"], "undo");
    ASSERT_EQ(snapshot["resolutions"].size(), 2u);
    EXPECT_EQ(snapshot["resolutions"][0]["captureId"], gone);
    // The outputs keep the task title as it was sent, "  打电话 " with its spaces, while the task row
    // above has it trimmed.
    EXPECT_EQ(snapshot["resolutions"][1],
              json({{"id", O2},
                    {"captureId", C1},
                    {"outputs",
                     {output(T1, "task", "  打电话 ", "问房东"), output(R1, "record", "", "想法")}},
                    {"undoneAt", kAt},
                    {"kept", 1}}));
}

// Trashing K leaves its context row in place; the snapshot hides it because of the project's
// deletion mark.
TEST_F(ContentSnapshot, ContextsOfLiveProjectsOnly) {
    const std::string J = uuid(40), K = uuid(41);
    project(J);
    project(K);
    ASSERT_EQ(send(context_action(J, {{"reviewDate", "2025-03-20"}})), "null");
    ASSERT_EQ(send(context_action(K)), "null");
    sql("UPDATE projects SET deleted_at='y' WHERE id='" + K + "'");
    // Unset texts are empty strings, but an unset next action is null, and nextActionCleared is
    // the number 0.
    EXPECT_EQ(read()["contexts"], json::array({{{"projectId", J},
                                                {"definitionOfDone", "完成"},
                                                {"blockerText", ""},
                                                {"reviewDate", "2025-03-20"},
                                                {"nextActionTaskId", nullptr},
                                                {"lastContext", ""},
                                                {"restartHint", ""},
                                                {"waitingNote", ""},
                                                {"updatedAt", kAt},
                                                {"version", 0},
                                                {"nextActionCleared", 0}}}));
}

TEST_F(ContentSnapshot, ARowWithIllFormedTextIsNullInItsList) {
    capture(C1);
    // The bytes are "A", 0xff and "B", and 0xff cannot occur in UTF-8. CAST stores them as text
    // without checking, which a normal string literal would not give us.
    sql("INSERT INTO captures(id,owner_id,raw_text,created_at) VALUES('" + uuid(90) +
        "','$OWNER',CAST(x'41ff42' AS TEXT),'2030-01-01T00:00:00Z')");
    // The bad row keeps its place as null, so the list still has two entries and C1 remains
    // readable beside it.
    const json captures = read()["captures"];
    ASSERT_EQ(captures.size(), 2u);
    EXPECT_TRUE(captures[0].is_null());
    EXPECT_EQ(captures[1]["id"], C1);
}

TEST_F(ContentSnapshot, AFailedReadIsAnsweredButNotLogged) {
    call("content_snapshot", "{}");  // opens the workspace
    // With the table renamed, the query for resolutions fails while the connection and the other
    // tables keep working.
    sql("ALTER TABLE resolutions RENAME TO resolutions_away");
    // Counted after the first call, so that lines logged up to then do not matter.
    const std::size_t logged = log_lines().size();
    EXPECT_EQ(call("content_snapshot", "{}"), "ERR:读取失败，请重试；本机内容仍保留。");
    EXPECT_EQ(log_lines().size(), logged);
}

}  // namespace
