// The context and record actions of content_command through the dispatcher.
#include "app/commands/content_commands_fixture.h"

namespace {

using namespace content_test;
using nlohmann::json;
using review_test::uuid;

using ContentRecords = ContentFixture;

// Walks one context through its versions: created as 0 without an expected version, saved at 0 to
// become 1, then refused when 0 is sent again.
TEST_F(ContentRecords, ContextIsCreatedWithoutAVersionThenSavedAtTheStoredOne) {
    const std::string J = uuid(40), T = uuid(41);
    project(J);
    task(T, J);
    // No context is stored for J yet, so even an expected version of 0 conflicts. A first save has
    // to leave the member out.
    EXPECT_EQ(send(context_action(J, {{"expectedVersion", 0}})), kConflict);
    const std::string operation = uuid(42);
    // The operation id is chosen here because the event row is stored under it and is looked up by
    // it below.
    ASSERT_EQ(
        send(context_action(J, {{"reviewDate", "2025-03-20"}, {"nextActionTaskId", T}}), operation),
        "null");
    EXPECT_EQ(text("SELECT version||'|'||updated_at||'|'||next_action_cleared||'|'||review_date||"
                   "'|'||next_action_task_id||'|'||definition_of_done FROM project_context"),
              "0|" + std::string(kAt) + "|0|2025-03-20|" + T + "|完成");
    EXPECT_EQ(text("SELECT entity_id FROM content_events WHERE id='" + operation + "'"), J);
    // This save names neither a review date nor a next action, and the stored values do not
    // survive it: a context is replaced whole. The query needs ifnull because joining a NULL with
    // || would turn the entire text into NULL.
    ASSERT_EQ(send(context_action(J, {{"expectedVersion", 0}})), "null");
    EXPECT_EQ(text("SELECT version||'|'||ifnull(review_date,'-')||'|'||"
                   "ifnull(next_action_task_id,'-') FROM project_context"),
              "1|-|-");
    EXPECT_EQ(send(context_action(J, {{"expectedVersion", 0}})), kConflict);
}

TEST_F(ContentRecords, NextActionMustBeAReadyLeafOfTheActiveProject) {
    const std::string J = uuid(40), K = uuid(43), paused = uuid(44);
    project(J);
    project(K);
    project(paused, "暂停", "2024-05-02T04:00:00Z", "paused");
    // Each refused task has one obstacle: a waiting flag, a live child, another project, a
    // predecessor or a paused project. trashed_parent is the counterexample, because its single
    // child is deleted and it therefore counts as a leaf again.
    const std::string waiting = uuid(50), parent = uuid(51), child = uuid(52), foreign = uuid(53),
                      blocked = uuid(54), predecessor = uuid(55), trashed_parent = uuid(56),
                      trashed_child = uuid(57), in_paused = uuid(58);
    task(waiting, J);
    sql("UPDATE tasks SET waiting=1 WHERE id='" + waiting + "'");
    task(parent, J);
    sql("INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,status,source,created_at) "
        "VALUES('" +
        child + "','$OWNER','子','" + J + "','" + parent + "','todo','temporary','x')");
    task(foreign, K);
    task(blocked, J);
    task(predecessor, J);
    sql("INSERT INTO task_dependencies(owner_id,task_id,predecessor_id) VALUES('$OWNER','" +
        blocked + "','" + predecessor + "')");
    task(trashed_parent, J);
    sql("INSERT INTO tasks(id,owner_id,title,project_id,parent_task_id,status,source,created_at) "
        "VALUES('" +
        trashed_child + "','$OWNER','子','" + J + "','" + trashed_parent +
        "','todo','temporary','x')");
    sql("UPDATE tasks SET deleted_at='y' WHERE id='" + trashed_child + "'");
    task(in_paused, paused);
    const std::string refused = "ERR:下一步必须是本项目未阻塞的可执行叶子任务，且项目正在进行中";
    // The accepted case stands last, so the refusals for J are all tried while J has no stored
    // context.
    const struct {
        std::string project;
        std::string next;
        std::string answer;
    } cases[] = {
        {J, waiting, refused}, {J, parent, refused},         {J, foreign, refused},
        {J, blocked, refused}, {paused, in_paused, refused}, {J, trashed_parent, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(context_action(c.project, {{"nextActionTaskId", c.next}})), c.answer)
            << c.next;
    }
    // A paused project keeps a context without a next action.
    EXPECT_EQ(send(context_action(paused)), "null");
}

TEST_F(ContentRecords, ContextRefusals) {
    const std::string J = uuid(40);
    project(J);
    project(uuid(45), "删除", "2024-05-02T04:00:00Z", "active", std::nullopt, "y");
    // The two dates fail for different reasons: 2025-02-30 has the right form but is not in the
    // calendar, while 2025-3-5 is a real day without zero padding. A trashed project (45) and one
    // with no row (46) get the same answer. The note is one character over the limit of 100000.
    const struct {
        json action;
        std::string answer;
    } cases[] = {
        {context_action(J, {{"reviewDate", "2025-02-30"}}), kGeneric},
        {context_action(J, {{"reviewDate", "2025-3-5"}}), kGeneric},
        {context_action(uuid(45)), "ERR:项目不存在或不属于本工作空间"},
        {context_action(uuid(46)), "ERR:项目不存在或不属于本工作空间"},
        {context_action("x"), "ERR:无效的对象标识"},
        {context_action(J, {{"waitingNote", std::string(100001, 'w')}}),
         "ERR:内容超过 100000 个字符，请缩短后保存"},
    };
    // The dump is cut to 200 bytes so that a failure of the long note does not print all of its
    // 100001 characters.
    for (const auto& c : cases)
        EXPECT_EQ(send(c.action), c.answer) << c.action.dump().substr(0, 200);
    EXPECT_EQ(number("SELECT count(*) FROM project_context"), 0);
}

// Creates R1 with as many links as a record may have, tries refused saves against that state, then
// saves R1 with an empty list to show that links are replaced and not merged.
TEST_F(ContentRecords, RecordLinksAreCheckedThenReplacedWhole) {
    const std::string J = uuid(40);
    project(J);
    json links = json::array();
    // 99 different tasks and one repeat make 100 entries, which is exactly the limit. The repeat
    // takes up a place in the request but adds no row, hence 99 stored links.
    for (int i = 0; i < 99; ++i) {
        task(uuid(300 + i), J);
        links.push_back(task_link(uuid(300 + i)));
    }
    links.push_back(task_link(uuid(300)));  // listed twice, stored once
    ASSERT_EQ(send(record_action(R1, links)), "null");
    EXPECT_EQ(number("SELECT count(*) FROM record_links WHERE record_id='" + R1 + "'"), 99);
    EXPECT_EQ(text("SELECT version FROM records"), "0");

    // uuid(301) is already among the links, so this list has 101 entries but still 99 different
    // targets. Its refusal shows that the limit applies to the entries sent, before repeats are
    // dropped.
    json too_many = links;
    too_many.push_back(task_link(uuid(301)));
    task(uuid(60), J, "todo", std::nullopt, std::nullopt, "2025-01-01T00:00:00Z");
    // "Task" fails because the type is matched with its case, and a body of two spaces counts as
    // blank. The last case aims at the existing R1, stored at version 0, with an expected version
    // of 5.
    const struct {
        json action;
        std::string answer;
    } cases[] = {
        {record_action(uuid(61), too_many), "ERR:单条记录最多关联 100 个对象"},
        {record_action(uuid(61), {{{"targetType", "Task"}, {"targetId", uuid(300)}}}),
         "ERR:关联类型无效"},
        {record_action(uuid(61), {task_link(uuid(60))}), "ERR:关联对象不存在或不属于本工作空间"},
        {record_action(uuid(61), {task_link("x")}), "ERR:无效的对象标识"},
        {record_action(uuid(61), json::array(), {{"title", ""}, {"body", "  "}}),
         "ERR:请填写标题或正文"},
        {record_action(uuid(61), json::array(), {{"recordType", "memo"}}), "ERR:记录类型无效"},
        {record_action(R1, json::array(), {{"expectedVersion", 5}}), kConflict},
    };
    for (const auto& c : cases) EXPECT_EQ(send(c.action), c.answer) << c.answer;
    // R1 is still the single record and keeps its 99 links, so the refused save with an empty list
    // did not clear them first.
    EXPECT_EQ(number("SELECT count(*) FROM records"), 1);
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 99);

    // The empty list removes all 99 links in the same save that changes the title and raises the
    // version from 0 to 1.
    ASSERT_EQ(send(record_action(R1, json::array(), {{"expectedVersion", 0}, {"title", "新"}})),
              "null");
    EXPECT_EQ(text("SELECT title||'|'||version||'|'||updated_at FROM records"),
              "新|1|" + std::string(kAt));
    EXPECT_EQ(number("SELECT count(*) FROM record_links"), 0);
    // Version 1 is the stored one, so the conflict that follows comes from the deletion mark
    // alone.
    sql("UPDATE records SET deleted_at='y'");
    EXPECT_EQ(send(record_action(R1, json::array(), {{"expectedVersion", 1}})), kConflict);
}

// The row in weekly_reviews makes a record a structured review, not its record_type: W and plain
// share the type, but W is refused while plain can be created and then edited.
TEST_F(ContentRecords, StructuredWeeklyReviewsAreEditedOnlyByTheReviewCommand) {
    const std::string W = uuid(70), plain = uuid(71);
    sql("INSERT INTO records(id,owner_id,title,body,record_type,created_at,updated_at) VALUES('" +
        W + "','$OWNER','周回顾','','review','x','x')");
    sql("INSERT INTO weekly_reviews(record_id,period_start,period_end,achievements,blockers,"
        "stop_pause,next_focus) VALUES('" +
        W + "','2025-03-03','2025-03-09','','','','')");
    EXPECT_EQ(
        send(record_action(W, json::array(), {{"expectedVersion", 0}, {"recordType", "review"}})),
        "ERR:请从项目检查与周回顾页面编辑这份结构化回顾");
    // A review record without the structured row is an ordinary record.
    ASSERT_EQ(send(record_action(plain, json::array(), {{"recordType", "review"}})), "null");
    EXPECT_EQ(send(record_action(plain, json::array(),
                                 {{"expectedVersion", 0}, {"recordType", "review"}})),
              "null");
}

}  // namespace
