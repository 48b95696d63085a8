// The planning assistant in the real program, signed in at a loopback AI planning service with
// its own CA: a thought typed into the inbox becomes a project with two dependent tasks and is
// undone again; a project's "✦ 拆成步骤" adds one step to its board, and is refused when the
// project's recovery card changed after the proposal was made; a generation still running when
// the program closes is polled again after a restart, never started twice.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/ai_service.h"
#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::json;
using e2e::TempHome;

using e2e::click;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

// The XPaths in this file quote their literals with single quotes, because exists() and
// click_when_enabled() paste them into a double-quoted JavaScript string. A double quote inside
// one would end that string early.
const std::string kInboxButton = "//nav[@aria-label='主导航']//button[normalize-space()='收件箱']";
const std::string kInboxField = "//input[@aria-label='添加到收件箱']";

// The expected rows below follow from this text. Its two tasks give the two selection boxes,
// projectName names the new project, and s2 depending on s1 becomes the single dependency row. The
// keys s1 and s2 only link tasks within the proposal; the tests look tasks up by title. Changing a
// title or a dependency means changing those expectations too.
const char* const kProposal = R"({"summary":"先清点再收纳","projectName":"车库整理","outcome":"车库整洁",
  "assumptions":[],"question":null,"nextAction":"","reward":null,"suggestedTaskId":null,
  "tasks":[{"key":"s1","title":"清点工具","criteria":"工具清单","estimatedMinutes":30,"dependsOn":[]},
           {"key":"s2","title":"买收纳箱","criteria":"箱子到货","estimatedMinutes":null,"dependsOn":["s1"],
            "notes":"两个"}]})";

void sign_in(TempHome& home, const std::string& base_url, const std::string& ca_pem) {
    e2e::sign_in_at_ai_service(home, base_url, ca_pem);
}

// The planning service with the two-step proposal.
struct PlanningService : e2e::PlanningService {
    // The count decides which poll answers "ready": with 1 the first poll does, with 3 the third.
    // The qualified base name is needed because this struct has the same name as its base.
    explicit PlanningService(std::size_t polls_until_ready) : e2e::PlanningService(polls_until_ready, kProposal) {}
};

// The title sits inside a single-quoted XPath literal, so it must not contain a single quote.
// Callers append a path such as "//button[...]" to search inside that dialog only.
std::string dialog(const std::string& title) { return "//dialog[@aria-label='" + title + "']"; }

// Gives a JavaScript expression for wait_until, not an answer. singleNodeValue is null when
// nothing matches, and !! turns that into false.
std::string exists(const std::string& xpath) {
    return "!!document.evaluate(\"" + xpath + "\", document, null, 9, null).singleNodeValue";
}

// The selection boxes of the open planner, as a JSON array text of booleans.
const char* const kSelection =
    "JSON.stringify([...document.querySelectorAll(\"dialog.planner-panel input[name='selected']\")]"
    ".map((box) => box.checked))";

std::filesystem::path db_of(AppSession& app, const PlanningService& service) { return service.database(app); }

// Waits (up to 15 s) until `done` holds.
template <class Condition>
bool eventually(Condition done) {
    // 150 rounds of 100 ms make the 15 s, plus whatever the condition itself costs. After the loop
    // the condition runs once more, even when it has just held, so it must be repeatable and stay
    // true; the counts passed here only grow.
    for (int i = 0; i < 150 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return done();
}

void click_when_enabled(AppSession& app, const std::string& xpath) {
    // A missing element gives undefined through ?., which is not === false, so this one test waits
    // both for the element to appear and for it to be enabled. It suits only elements that have a
    // disabled property, such as buttons.
    wait_until(app, "document.evaluate(\"" + xpath +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, xpath);
}

void open_inbox_planner(AppSession& app, const std::string& text) {
    click_when_enabled(app, kInboxButton);
    wait_until(app, exists(kInboxField));
    // With an empty text the field is left untouched, so whatever the planner then shows was not
    // typed by this call. The restart test relies on that.
    if (!text.empty()) type_text(app, kInboxField, text);
    click(app, "//form[contains(@class,'inbox-capture')]//button[normalize-space()='整理想法']");
    // Waits only for the planner's text field to exist, not for its content; the callers check the
    // value themselves.
    wait_until(app, exists(dialog("整理想法") + "//textarea[@name='input']"));
}

// Matches a paragraph whose whole text equals the given one apart from surrounding white space, so
// a longer message does not count.
std::string status_shown(const std::string& text) {
    return exists("//dialog//p[normalize-space()='" + text + "']");
}

TEST(PlannerPanel, TheInboxTurnsAThoughtIntoAProjectAppliesItOnceAndUndoesIt) {
    PlanningService service(3);  // two polls answer "running", the third "ready"
    // The service is declared before the session because the setup callback reads its address and
    // certificate. It is therefore also destroyed after the session, and the program has its
    // service until it ends.
    AppSession app([&](TempHome& home) { sign_in(home, service.fake.base_url(), service.fake.ca_pem()); });
    open_inbox_planner(app, "整理车库");
    wait_until(app, "document.querySelector(\"dialog[aria-label='整理想法'] textarea[name='input']\")?.value === '整理车库'");

    click_when_enabled(app, dialog("整理想法") + "//button[normalize-space()='生成建议']");
    // Boxes appear only with a proposal, so this also waits out the polling. Both steps start
    // selected.
    wait_until(app, std::string(kSelection) + " === '[true,true]'");
    EXPECT_EQ(app.execute("return document.querySelector(\"dialog input[name='createProject']\").checked;"), true);
    EXPECT_EQ(app.execute("return document.querySelector(\"dialog input[name='projectName']\").value;"), "车库整理");

    const auto generations = service.generations();
    // An assertion that stops the test, since the next line indexes the first element. The
    // references taken below point into this local list, so it must outlive them.
    ASSERT_EQ(generations.size(), 1u);
    const json& body = generations[0];
    EXPECT_EQ(body["mode"], "clarify");
    EXPECT_EQ(body["input"], "整理车库");
    const json& context = body["context"];
    EXPECT_TRUE(context["date"].is_string());
    EXPECT_TRUE(context["timeZone"].is_string());
    // The planner was opened from the inbox, so the project and everything belonging to one must
    // be empty in the request.
    EXPECT_EQ(context["project"], nullptr);
    EXPECT_EQ(context["tasks"], json::array());
    EXPECT_EQ(context["source"], nullptr);
    EXPECT_EQ(context["recovery"], nullptr);
    EXPECT_EQ(context["recentRecords"], json::array());
    EXPECT_EQ(context["truncated"], false);
    EXPECT_EQ(context["availableMinutes"], nullptr);
    const std::string run_id = body["id"].get<std::string>();
    // Two "running" answers and one "ready" make three; a fourth would mean that polling went on
    // after the proposal had arrived.
    EXPECT_EQ(service.polls_of(run_id), 3u);

    click_when_enabled(app, dialog("整理想法") + "//button[normalize-space()='采用所选步骤']");
    // The message is awaited before the database is read, otherwise the queries could run before
    // the steps are saved.
    wait_until(app, status_shown("所选步骤已保存。你可以回到项目或收件箱继续安排。"));
    const auto db = db_of(app, service);
    EXPECT_EQ(sqlite(db, "SELECT name, status FROM projects;"), "车库整理|active\n");
    // SQLite compares text by its bytes by default, so 买 (U+4E70) comes before 清 (U+6E05),
    // although the proposal lists them the other way round.
    EXPECT_EQ(sqlite(db,
                     "SELECT t.title FROM tasks t JOIN projects p ON p.id = t.project_id "
                     "ORDER BY t.title;"),
              "买收纳箱\n清点工具\n");
    // The dependent task comes first and its predecessor second: s2 waits for s1.
    EXPECT_EQ(sqlite(db,
                     "SELECT a.title, b.title FROM task_dependencies d JOIN tasks a ON a.id = d.task_id "
                     "JOIN tasks b ON b.id = d.predecessor_id;"),
              "买收纳箱|清点工具\n");
    EXPECT_EQ(sqlite(db, "SELECT raw_text, state FROM captures;"), "整理车库|processed\n");
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM ai_applications;"), "1\n");
    // The created tasks are listed by title.
    wait_until(app, exists(dialog("整理想法") + "//section[@aria-label='已创建的任务']//button[normalize-space()='清点工具']"));

    click_when_enabled(app, dialog("整理想法") + "//button[normalize-space()='撤销本次采用']");
    wait_until(app, status_shown("已撤销本次采用，原文已保留。"));
    // Undoing keeps both task rows and marks them cancelled and deleted, so a plain count of tasks
    // would still give 2.
    EXPECT_EQ(sqlite(db, "SELECT status, deleted_at IS NOT NULL FROM tasks ORDER BY title;"),
              "cancelled|1\ncancelled|1\n");
    EXPECT_EQ(sqlite(db, "SELECT raw_text, state FROM captures;"), "整理车库|pending\n");
    // Neither applying nor undoing may ask the service for another generation.
    EXPECT_EQ(service.generations().size(), 1u);
}

// Creates the project "车库" through its form and answers its id once its screen is open.
std::string create_garage_project(AppSession& app) {
    click_when_enabled(app, "//nav[@aria-label='项目导航']//button[@aria-label='新建项目']");
    wait_until(app, exists("//dialog[@aria-label='新建项目']"));
    type_text(app, "//dialog//input[@name='name']", "车库");
    click(app, "//dialog//button[normalize-space()='创建项目']");
    // Both conditions are needed: the form has closed and the new project's own screen is showing.
    wait_until(app, "!document.querySelector('dialog') && "
                    "document.querySelector('.project-header h1')?.textContent === '车库'");
    const json listed = app.invoke("list_projects");
    // An empty id reports failure to the caller, which asserts on it. The key is tested first
    // because listed is const and must not be indexed by a key it lacks.
    if (!listed.contains("ok") || listed["ok"].empty()) return "";
    return listed["ok"][0]["id"].get<std::string>();
}

// Opens the project's "拆成步骤" planner and generates the two steps for "整理车库".
void generate_project_steps(AppSession& app) {
    click_when_enabled(app, "//button[normalize-space()='\u2726 拆成步骤']");
    wait_until(app, exists(dialog("拆成步骤") + "//textarea[@name='input']"));
    // Unlike the inbox route, the text is typed into the planner's own field here.
    type_text(app, dialog("拆成步骤") + "//textarea[@name='input']", "整理车库");
    click_when_enabled(app, dialog("拆成步骤") + "//button[normalize-space()='生成建议']");
    wait_until(app, std::string(kSelection) + " === '[true,true]'");
}

TEST(PlannerPanel, AProjectsStepsGoOntoItsBoard) {
    PlanningService service(1);
    AppSession app([&](TempHome& home) { sign_in(home, service.fake.base_url(), service.fake.ca_pem()); });
    const std::string project_id = create_garage_project(app);
    ASSERT_FALSE(project_id.empty());
    // The caller chooses the task's id, so the test can later look for exactly this id in the
    // planner's context.
    const std::string task_id = "6f1c2a52-8f0e-4c3e-9d0c-1a2b3c4d5e11";
    const json added = app.invoke(
        "add_project_tasks",
        {{"command",
          {{"operationId", "6f1c2a52-8f0e-4c3e-9d0c-1a2b3c4d5eab"},
           {"projectId", project_id},
           {"tasks", json::array({{{"taskId", task_id}, {"title", "扔旧纸箱"}}})},
           {"occurredAt", "2026-01-05T02:00:00.000Z"}}}});
    ASSERT_EQ(added, json({{"ok", nullptr}}));
    // The task was added past the screen, so the page has to be prompted to read again before its
    // card can appear.
    app.execute("window.dispatchEvent(new Event('focus')); return 1;");
    wait_until(app, "[...document.querySelectorAll('.board-card-title')].map((el) => el.textContent)"
                    ".join() === '扔旧纸箱'");

    generate_project_steps(app);

    const auto generations = service.generations();
    ASSERT_EQ(generations.size(), 1u);
    const json& context = generations[0]["context"];
    EXPECT_EQ(generations[0]["mode"], "decompose");
    // The versions are read from the database instead of being written here, so the expected
    // context follows whatever the added task did to them. The parser accepts the newline that
    // ends the query's output.
    const json versions = json::parse(
        sqlite(db_of(app, service), "SELECT json_object('version', version, 'planVersion', plan_version) FROM projects;"));
    EXPECT_EQ(context["project"], json({{"id", project_id},
                                        {"name", "车库"},
                                        {"outcome", ""},
                                        {"version", versions["version"]},
                                        {"planVersion", versions["planVersion"]}}));
    ASSERT_EQ(context["tasks"].size(), 1u);
    EXPECT_EQ(context["tasks"][0]["id"], task_id);
    EXPECT_EQ(context["tasks"][0]["title"], "扔旧纸箱");

    // Only s1: deselecting it would take s2 along, so s2 is deselected alone.
    click(app, "(//dialog//input[@name='selected'])[2]");
    wait_until(app, std::string(kSelection) + " === '[true,false]'");
    click_when_enabled(app, dialog("拆成步骤") + "//button[normalize-space()='采用所选步骤']");
    wait_until(app, status_shown("所选步骤已保存。你可以回到项目或收件箱继续安排。"));
    click(app, dialog("拆成步骤") + "//button[normalize-space()='关闭']");
    // Sorting makes the check independent of the order of the cards: 扔 (U+6254) comes before 清
    // (U+6E05).
    wait_until(app, "!document.querySelector('dialog') && "
                    "[...document.querySelectorAll('.board-card-title')].map((el) => el.textContent)"
                    ".sort().join() === '扔旧纸箱,清点工具'");
    // One task added directly and one applied step make 2; the deselected s2 must not be there.
    EXPECT_EQ(sqlite(db_of(app, service), "SELECT count(*) FROM tasks WHERE project_id = '" + project_id + "';"), "2\n");
}

// Saves the project's recovery card with `last_context`; `expected` is the card's version, or
// null for a new card.
json save_recovery_card(AppSession& app, const std::string& project_id, const std::string& operation_id,
                        const json& expected, const std::string& last_context) {
    return app.invoke("content_command",
                      {{"command",
                        {{"operationId", operation_id},
                         {"occurredAt", "2026-01-05T08:00:00Z"},
                         {"action",
                          {{"type", "context"},
                           {"projectId", project_id},
                           {"expectedVersion", expected},
                           {"definitionOfDone", "车能停进去"},
                           {"blockerText", ""},
                           {"reviewDate", nullptr},
                           {"nextActionTaskId", nullptr},
                           {"lastContext", last_context},
                           {"restartHint", ""},
                           {"waitingNote", ""}}}}}});
}

TEST(PlannerPanel, ARecoveryCardEditedAfterGenerationRefusesTheApply) {
    PlanningService service(1);
    AppSession app([&](TempHome& home) { sign_in(home, service.fake.base_url(), service.fake.ca_pem()); });
    const std::string project_id = create_garage_project(app);
    ASSERT_FALSE(project_id.empty());
    ASSERT_EQ(save_recovery_card(app, project_id, "7a1f0c52-3b7e-4c1a-9d55-0b8e4f2a7c11", nullptr,
                                 "清到了左边的架子"),
              json({{"ok", nullptr}}));
    const json record = app.invoke(
        "content_command",
        {{"command",
          {{"operationId", "7a1f0c52-3b7e-4c1a-9d55-0b8e4f2a7c12"},
           {"occurredAt", "2026-01-05T08:01:00Z"},
           {"action",
            {{"type", "record"},
             {"id", "2c3e5a70-9b2d-4f6e-8a14-c7d9e0f1a2b4"},
             {"expectedVersion", nullptr},
             {"title", "工具清单"},
             {"body", "锤子、扳手"},
             {"recordType", "note"},
             {"links", json::array({{{"targetType", "project"}, {"targetId", project_id}}})}}}}}});
    ASSERT_EQ(record, json({{"ok", nullptr}}));

    generate_project_steps(app);
    const auto generations = service.generations();
    ASSERT_EQ(generations.size(), 1u);
    const json& context = generations[0]["context"];
    // The first save, made with a null expected version, leaves the card at version 0. The second
    // save below therefore passes 0.
    EXPECT_EQ(context["recovery"]["version"], 0);
    EXPECT_EQ(context["recovery"]["lastContext"], "清到了左边的架子");
    EXPECT_EQ(context["recovery"]["definitionOfDone"], "车能停进去");
    ASSERT_EQ(context["recentRecords"].size(), 1u);
    EXPECT_EQ(context["recentRecords"][0]["id"], "2c3e5a70-9b2d-4f6e-8a14-c7d9e0f1a2b4");
    EXPECT_EQ(context["recentRecords"][0]["bodyExcerpt"], "锤子、扳手");

    // The card moves on after the proposal was made: the apply is refused on that basis.
    ASSERT_EQ(save_recovery_card(app, project_id, "7a1f0c52-3b7e-4c1a-9d55-0b8e4f2a7c13", 0,
                                 "右边的架子也清完了"),
              json({{"ok", nullptr}}));
    click_when_enabled(app, dialog("拆成步骤") + "//button[normalize-space()='采用所选步骤']");
    wait_until(app, exists(dialog("拆成步骤") +
                           "//p[@role='alert' and normalize-space()='项目、任务或恢复资料已更新。"
                           "请关闭后重新打开项目，再生成建议，避免覆盖新进展。']"));
    const auto db = db_of(app, service);
    // The refusal must leave nothing behind. This project never had tasks, so a count of 0 also
    // rules out a partly applied proposal.
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM ai_applications;"), "0\n");
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM tasks;"), "0\n");
}

TEST(PlannerPanel, AGenerationRunningAtCloseIsPolledAgainAfterARestart) {
    PlanningService service(100000);  // it keeps running
    AppSession app([&](TempHome& home) { sign_in(home, service.fake.base_url(), service.fake.ca_pem()); });
    open_inbox_planner(app, "整理车库");
    click_when_enabled(app, dialog("整理想法") + "//button[normalize-space()='生成建议']");
    wait_until(app, exists(dialog("整理想法") + "//button[normalize-space()='停止生成']"));
    // The page can show the stop button before the request has reached the service, so the count
    // is awaited, not read once.
    ASSERT_TRUE(eventually([&] { return service.generations().size() == 1; }));
    const std::string run_id = service.generations()[0]["id"].get<std::string>();
    ASSERT_TRUE(eventually([&] { return service.polls_of(run_id) > 0; }));

    app.restart();
    // Read after the restart, so that polls made earlier cannot satisfy the check below.
    const std::size_t before = service.polls_of(run_id);
    open_inbox_planner(app, "");
    wait_until(app, "document.querySelector(\"dialog[aria-label='整理想法'] textarea[name='input']\")?.value === '整理车库'");
    EXPECT_TRUE(eventually([&] { return service.polls_of(run_id) > before; }));
    // Still one generation: the restarted program went on with the same run id and did not start a
    // second one.
    EXPECT_EQ(service.generations().size(), 1u);
}

}  // namespace
