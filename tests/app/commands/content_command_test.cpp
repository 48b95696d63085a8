// content_command through the dispatcher: captures, clarification and its undo, project
// context and records, each one transaction with one journal row and one outbox row.
#include "app/commands/content_commands_fixture.h"

namespace {

using namespace content_test;
using nlohmann::json;
using review_test::uuid;

using ContentCommand = ContentFixture;

TEST_F(ContentCommand, CaptureIsStoredAsSentAndJournaledOnce) {
    // The blanks at both ends and the line break must come back unchanged, as raw text is not
    // trimmed.
    const json action = {{"type", "capture"}, {"id", C1}, {"rawText", "  买牛奶\n问房东 "}};
    ASSERT_EQ(send(action, O1), "null");
    EXPECT_EQ(text("SELECT raw_text||'|'||state||'|'||version||'|'||retained_outputs||'|'||"
                   "created_at FROM captures"),
              std::string("  买牛奶\n问房东 |pending|0|0|") + kAt);
    // Inside the raw literal, \n is a backslash and an n, the JSON escape for the real line break
    // sent above. Key order matters here: dump() in send() sorts keys by name, while the stored
    // payload starts with operationId, so the payload is not the argument text copied through.
    const std::string payload = R"({"operationId":")" + O1 + R"(","occurredAt":")" + kAt +
                                R"(","action":{"type":"capture","id":")" + C1 +
                                R"(","rawText":"  买牛奶\n问房东 "}})";
    EXPECT_EQ(text("SELECT id||'|'||entity_id||'|'||kind||'|'||occurred_at||'|'||payload FROM "
                   "content_events"),
              O1 + "|" + C1 + "|content|" + kAt + "|" + payload);
    // Without a WHERE clause this relies on the capture being the sole outbox row; it must carry
    // the same payload as the journal.
    EXPECT_EQ(text("SELECT kind||'|'||payload FROM sync_outbox"), "content|" + payload);

    const std::string before = state();
    EXPECT_EQ(send(action, O1), "null");  // a replay writes nothing
    EXPECT_EQ(state(), before);
    // The same operation id with another action is refused and not taken for a replay, and the
    // refusal is logged under that id.
    EXPECT_EQ(send({{"type", "capture"}, {"id", uuid(9)}, {"rawText", "x"}}, O1), kGeneric);
    EXPECT_EQ(log_lines().back()["stage"], "content");
    EXPECT_EQ(log_lines().back()["operationId"], O1);
}

TEST_F(ContentCommand, CaptureRefusals) {
    // Takes the id C1, so that the last case below meets a duplicate.
    capture(C1);
    // The limit is inclusive: 100000 characters are stored and 100001 are refused. Text made up of
    // blanks and line breaks counts as missing.
    const struct {
        std::string id;
        std::string raw;
        std::string answer;
    } cases[] = {
        {uuid(20), " \n", "ERR:请填写原文"},
        {uuid(21), std::string(100000, 'a'), "null"},
        {uuid(22), std::string(100001, 'a'), "ERR:内容超过 100000 个字符，请缩短后保存"},
        {"x", "原文", "ERR:无效的对象标识"},
        {C1, "原文", kGeneric},
    };
    for (const auto& c : cases) {
        // No operation id is passed, so send() picks a new one each time and the C1 case fails on
        // the capture's id, not on a reused operation.
        EXPECT_EQ(send({{"type", "capture"}, {"id", c.id}, {"rawText", c.raw}}), c.answer) << c.id;
    }
    // The one from the first line and the one of exactly 100000 characters.
    EXPECT_EQ(number("SELECT count(*) FROM captures"), 2);
    // User sentences are logged too.
    EXPECT_EQ(log_lines().size(), 4u);
}

TEST_F(ContentCommand, ResolveCreatesTheOutputsInANewProject) {
    resolve_c1();
    // Clarifying raises the version from 0 to 1, and the resolution takes the id of the operation
    // that made it.
    EXPECT_EQ(text("SELECT state||'|'||version||'|'||resolution_id FROM captures"),
              "processed|1|" + O2);
    // The name was sent as " 搬家 " and is stored trimmed. The two bars in a row are the empty
    // outcome.
    EXPECT_EQ(text("SELECT name||'|'||outcome||'|'||priority||'|'||status||'|'||version||'|'||"
                   "created_at FROM projects WHERE id='" +
                   J1 + "'"),
              std::string("搬家||1|active|0|") + kAt);
    EXPECT_EQ(text("SELECT title||'|'||notes||'|'||project_id||'|'||status||'|'||"
                   "source_capture_id||'|'||version FROM tasks WHERE id='" +
                   T1 + "'"),
              "打电话|问房东|" + J1 + "|todo|" + C1 + "|0");
    // A record may have an empty title as long as it has a body. Both timestamps are the command's
    // occurredAt.
    EXPECT_EQ(text("SELECT record_type||'|'||title||'|'||body||'|'||source_capture_id||'|'||"
                   "version||'|'||created_at||'|'||updated_at FROM records WHERE id='" +
                   R1 + "'"),
              "note||想法|" + C1 + "|0|" + kAt + "|" + kAt);
    // The record is tied to the project by a link row; the task carries project_id instead and
    // gets no link.
    EXPECT_EQ(text("SELECT record_id||'|'||target_type||'|'||target_id FROM record_links"),
              R1 + "|project|" + J1);
    // Parsed before comparing, so key order does not matter. The stored outputs keep the task
    // title with its blanks, although the task row has it trimmed.
    EXPECT_EQ(
        json::parse(text("SELECT outputs FROM resolutions WHERE id='" + O2 + "'")),
        json::array({output(T1, "task", "  打电话 ", "问房东"), output(R1, "record", "", "想法")}));
    EXPECT_EQ(text("SELECT capture_id||'|'||ifnull(undone_at,'-')||'|'||kept FROM resolutions"),
              C1 + "|-|0");
    // The journal row is filed under the capture, not under the resolution.
    EXPECT_EQ(text("SELECT entity_id FROM content_events WHERE id='" + O2 + "'"), C1);
}

TEST_F(ContentCommand, ResolveRefusalsLeaveNothing) {
    project(J1, "项目");
    const std::string done = uuid(30);
    const std::string gone = uuid(31);
    project(done, "完成", "2024-05-02T04:00:00Z", "completed");
    project(gone, "删除", "2024-05-02T04:00:00Z", "active", std::nullopt, "2024-05-03T00:00:00Z");
    capture(C1);
    // A valid output, placed first in the cases with two outputs, so that the refusal is due to
    // the second one.
    const json good = output(T1, "task", "任务", "");
    json hundred = json::array();
    for (int i = 0; i < 100; ++i) hundred.push_back(output(uuid(1000 + i), "record", "r", ""));
    // One more than the limit, 101 outputs.
    json too_many = hundred;
    too_many.push_back(output(uuid(2000), "record", "r", ""));
    // 500 characters but 1500 bytes in UTF-8, so the title limit is shown to count characters and
    // not bytes.
    std::string han500;
    for (int i = 0; i < 500; ++i) han500 += "汉";
    // Except for the first two lists, the outputs are valid or have one bad entry, and the rest of
    // the action holds the fault. A completed project asks to be reopened, while a deleted and an
    // unknown one get the same answer, so the caller cannot tell them apart.
    const struct {
        json action;
        std::string answer;
    } cases[] = {
        {resolve(C1, 0, json::array()), "ERR:每次澄清需包含 1–100 个输出"},
        {resolve(C1, 0, too_many), "ERR:每次澄清需包含 1–100 个输出"},
        {resolve(C1, 0, {good},
                 {{"projectId", J1}, {"newProject", {{"id", uuid(40)}, {"name", "n"}}}}),
         "ERR:只能选择已有项目或新项目之一"},
        {resolve(C1, 1, {good}), kConflict},
        {resolve(C1, 0, {good}, {{"newProject", {{"id", uuid(40)}, {"name", "  "}}}}),
         "ERR:请填写新项目名称"},
        {resolve(C1, 0, {good}, {{"projectId", done}}), "ERR:请先重新打开项目"},
        {resolve(C1, 0, {good}, {{"projectId", gone}}), "ERR:项目不存在或不属于本工作空间"},
        {resolve(C1, 0, {good}, {{"projectId", uuid(99)}}), "ERR:项目不存在或不属于本工作空间"},
        {resolve(C1, 0, {good, output(R1, "note", "n", "")}), "ERR:输出类型无效"},
        {resolve(C1, 0, {good, output(R1, "task", "  ", "x")}), "ERR:任务需要标题"},
        {resolve(C1, 0, {good, output(R1, "record", "", " ")}), "ERR:请填写标题或正文"},
        {resolve(C1, 0, {good, output(R1, "record", han500 + "汉", "")}),
         "ERR:内容超过 500 个字符，请缩短后保存"},
    };
    const std::string before = state();
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.action), c.answer) << c.action.dump();
        EXPECT_EQ(state(), before) << c.action.dump();
    }
    // The limits themselves pass: 100 outputs, a title of 500 characters.
    ASSERT_EQ(send(resolve(C1, 0, hundred)), "null");
    EXPECT_EQ(number("SELECT count(*) FROM records"), 100);
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 0);  // no project, no link
    // C1 is processed by now, so another clarification needs a fresh capture.
    capture(uuid(50));
    ASSERT_EQ(send(resolve(uuid(50), 0, {output(T1, "task", han500, "")})), "null");
    // T1 was offered in refused actions above and can still be created here, so those attempts did
    // not take the id.
    EXPECT_EQ(text("SELECT ifnull(project_id,'-') FROM tasks WHERE id='" + T1 + "'"), "-");
    // A processed capture cannot be clarified again.
    EXPECT_EQ(send(resolve(uuid(50), 1, {output(uuid(51), "task", "t", "")})), kConflict);
}

TEST_F(ContentCommand, UndoRetractsUntouchedOutputsAndReturnsTheCapture) {
    resolve_c1();
    ASSERT_EQ(send(undo(O2, false)), "null");
    // The output rows are not removed: the task is cancelled and, like the record, gets a deletion
    // time and a higher version.
    EXPECT_EQ(text("SELECT status||'|'||version||'|'||deleted_at FROM tasks WHERE id='" + T1 + "'"),
              std::string("cancelled|1|") + kAt);
    EXPECT_EQ(text("SELECT version||'|'||deleted_at FROM records"), std::string("1|") + kAt);
    // The link row outlives the record it belongs to.
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 1);
    EXPECT_EQ(text("SELECT undone_at||'|'||kept FROM resolutions"), std::string(kAt) + "|0");
    // Version 2 comes from 0, plus one for the clarification and one for the undo. The capture
    // still names O2 as its resolution though it is pending again.
    EXPECT_EQ(text("SELECT state||'|'||version||'|'||retained_outputs||'|'||resolution_id FROM "
                   "captures"),
              "pending|2|0|" + O2);
    // Sent under a new operation id, so this is a second undo and not a replay. An unknown
    // resolution gets the same conflict, even when the outputs are to be kept.
    EXPECT_EQ(send(undo(O2, false)), kConflict);
    EXPECT_EQ(send(undo(uuid(77), true)), kConflict);
}

// Each use of the task output, on its own clarification (capture, task, record, operation).
TEST_F(ContentCommand, UndoRefusesOutputsThatWereUsedUnlessTheyAreKept) {
    // Builds one SQL text for each way the task can count as used; other is the id for any helper
    // row it needs. Two are easy to miss: a child task counts although it is already deleted, and
    // a raised version counts as an edit with no other row involved.
    const auto uses = [](const std::string& task, const std::string& other) {
        return std::vector<std::string>{
            "INSERT INTO daily_plan_items(id,owner_id,task_id,execution_date,time_zone,created_at)"
            " VALUES('" +
                other + "','$OWNER','" + task + "','2025-03-05','UTC','x')",
            "INSERT INTO domain_events(id,owner_id,task_id,kind,occurred_at,payload) VALUES('" +
                other + "','$OWNER','" + task + "','task_captured','x','{}')",
            "INSERT INTO project_schedules(owner_id,task_id) VALUES('$OWNER','" + task + "')",
            "INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) "
            "VALUES('" +
                other +
                "','$OWNER','t','','note','x','x');INSERT INTO record_links "
                "VALUES('" +
                other + "','task','" + task + "')",
            "INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,status,source,"
            "created_at) VALUES('" +
                other + "','$OWNER','子','" + J1 + "','" + task +
                "','todo','temporary','x');"
                "UPDATE tasks SET deleted_at='y' WHERE id='" +
                other + "'",
            "INSERT INTO tasks(id,owner_id,title,project_id,status,source,created_at) VALUES('" +
                other + "','$OWNER','前','" + J1 +
                "','completed','temporary','x');INSERT INTO "
                "task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','" +
                task + "','" + other + "')",
            "INSERT INTO project_context(project_id,next_action_task_id,updated_at) VALUES('" + J1 +
                "','" + task + "','x')",
            "UPDATE tasks SET version=1 WHERE id='" + task + "'",
        };
    };
    project(J1, "项目");
    // Built with arbitrary ids just to learn the length; nothing is executed.
    const std::size_t count = uses(T1, R1).size();
    for (std::size_t i = 0; i < count; ++i) {
        // Each round takes five ids, n to n + 4, so steps of 10 keep the rounds apart: 200 to 204,
        // then 210 to 214. The three sends per round without an id use 100 to 123 over eight
        // rounds and stay below 200.
        const int n = 200 + static_cast<int>(i) * 10;
        const std::string capture_id = uuid(n), task = uuid(n + 1), resolution = uuid(n + 2);
        const std::string use = uses(task, uuid(n + 3))[i];
        // Adds the SQL of the current round to failure messages, which would otherwise all point
        // at the same lines.
        SCOPED_TRACE(use);
        capture(capture_id);
        ASSERT_EQ(send(resolve(capture_id, 0,
                               {output(task, "task", "任务", ""),
                                output(uuid(n + 4), "record", "", "想法")},
                               {{"projectId", J1}}),
                       resolution),
                  "null");
        sql(use);
        // Read after the use was inserted, so the comparison covers the undo alone.
        const std::string before = state();
        EXPECT_EQ(send(undo(resolution, false)),
                  "ERR:输出已被编辑或关联。请检查影响，选择仅恢复原文并保留所有输出。");
        EXPECT_EQ(state(), before);
        // The same resolution can still be undone after the refusal. Keeping the outputs returns
        // the capture to pending, marks it with retained_outputs 1 and leaves the task live.
        ASSERT_EQ(send(undo(resolution, true)), "null");
        EXPECT_EQ(text("SELECT kept FROM resolutions WHERE id='" + resolution + "'"), "1");
        // The two columns are joined without a separator: 1, then pending.
        EXPECT_EQ(
            text("SELECT retained_outputs||state FROM captures WHERE id='" + capture_id + "'"),
            "1pending");
        EXPECT_EQ(text("SELECT ifnull(deleted_at,'live') FROM tasks WHERE id='" + task + "'"),
                  "live");
    }
}

TEST_F(ContentCommand, UnreadableStoredOutputsFailTheUndo) {
    resolve_c1();
    // The first text repeats the key "kind" inside an output, the second is an object where a list
    // belongs. Both must stop the undo before it changes a row, and each failure is logged once.
    for (const std::string& stored :
         {R"([{"id":")" + T1 + R"(","kind":"task","kind":"task","title":"t","body":""}])",
          std::string("{}")}) {
        sql("UPDATE resolutions SET outputs='" + stored + "'");
        const std::string before = state();
        const std::size_t logged = log_lines().size();
        EXPECT_EQ(send(undo(O2, false)), kGeneric) << stored;
        EXPECT_EQ(state(), before);
        EXPECT_EQ(log_lines().size(), logged + 1);
    }
}

}  // namespace
