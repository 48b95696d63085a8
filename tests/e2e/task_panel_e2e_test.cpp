// The task detail panel in the real program: a subtitle saved by itself survives a restart and a
// move to tomorrow, a picture pasted into the description is stored scaled as JPEG, a window
// close with edits that cannot be saved keeps the window open until the panel is reloaded, and
// "AI 切分子任务", signed in at a loopback AI planning service, adds the proposed subtasks.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/ai_service.h"
#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::kEnter;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;
using namespace std::chrono_literals;

const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
const std::string kPanel = "//aside[@aria-label='任务详情']";
// With no panel on the page, the optional chaining yields undefined, which is not false. The
// expression therefore holds only when the title field exists and is enabled.
const std::string kPanelReady =
    "document.querySelector(\"aside[aria-label='任务详情'] textarea\")?.disabled === false";
// Also true when no panel is open at all, so it proves a finished save only after the waiting
// footer was seen or together with another condition.
const std::string kFooterGone = "!document.querySelector('.task-panel-footer')";

// The bytes of a base64 text (no line breaks), as the page's data URLs carry them.
std::string base64_decode(const std::string& text) {
    // A character's position in this string is its 6-bit value.
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned int buffer = 0;
    int bits = 0;
    for (char c : text) {
        const auto value = alphabet.find(c);
        // Padding is not in the alphabet, so '=' ends the loop, as does any other foreign
        // character. Bits still left over are dropped: "TQ==" gives one byte, 'M', and leaves 4
        // bits unused.
        if (value == std::string::npos) break;
        buffer = (buffer << 6) | static_cast<unsigned int>(value);
        bits += 6;
        // For "TW" the values 19 and 22 make 19 * 64 + 22 = 1238 with 12 bits held. Shifting right
        // by 4 gives 77, 'M', and the low 4 bits wait for the next character. Older bits stay in
        // the unsigned buffer, where the mask keeps them out of the result.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
    // Binary mode keeps Windows from turning line feeds inside the picture into two bytes. The
    // stream closes on return, so the file is complete before the page is given its path.
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::filesystem::path database_of(e2e::TempHome& home) {
    return home.app_data_directory() / "tavrin.db";
}

// The button is disabled while the program is busy, so the click waits for it. The add field is
// what capture() types into, hence the second wait.
void open_day(AppSession& app) {
    wait_until(app, "document.evaluate(\"" + kTodayButton +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, kTodayButton);
    wait_until(app, "!!document.querySelector(\"input[aria-label='添加任务']\")");
}

// The Enter key at the end of the typed text submits it. Returning only once the row is listed
// lets open_panel() look for it at once.
void capture(AppSession& app, const std::string& title) {
    type_text(app, "//input[@aria-label='添加任务']", title + kEnter);
    wait_until(app,
               "[...document.querySelectorAll('.day-row-title')].some((el) => el.textContent "
               "=== " +
                   json(title).dump() + ")");
}

// The title is put between single quotes in the XPath, and that between double quotes in the
// script, so it must contain neither kind of quote.
void open_panel(AppSession& app, const std::string& title) {
    const std::string button =
        "//button[contains(@class,'day-row-title') and text()='" + title + "']";
    wait_until(app, "document.evaluate(\"" + button +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, button);
    wait_until(app, kPanelReady);
}

// Worked out in the page, so it follows the page's clock and time zone, not those of the test
// process. Joining the parts by hand fixes the form YYYY-MM-DD, which the heading and the stored
// execution date are compared with.
std::string tomorrow(AppSession& app) {
    return app
        .execute(
            "const parts = new Intl.DateTimeFormat('en-CA', {year: 'numeric', month: "
            "'2-digit', day: '2-digit'}).formatToParts(Date.now() + 86400000);"
            "const part = (type) => parts.find((p) => p.type === type).value;"
            "return `${part('year')}-${part('month')}-${part('day')}`;")
        .get<std::string>();
}

// Clicks the title bar's close button after the script has answered, so the answer is not lost
// with the program.
void press_close_window(AppSession& app) {
    // A missing button answers false. The failed assertion then leaves this helper, not the
    // calling test.
    ASSERT_EQ(app.execute(R"(
        const button = document.querySelector('[aria-label="关闭窗口"]');
        if (!button) return false;
        setTimeout(() => button.click(), 100);
        return true;)"),
              true);
}

TEST(TaskPanel, ASubtitleSavesItselfAndSurvivesARestartAndAMoveToTomorrow) {
    AppSession app;
    open_day(app);
    capture(app, "买菜");
    open_panel(app, "买菜");
    type_text(app, kPanel + "//input[@aria-label='副标题']", "两斤");
    // Seeing the waiting text first proves that the edit was noticed. Without this step the next
    // wait could pass before a save was even scheduled.
    wait_until(app,
               "document.querySelector('.task-panel-footer')?.textContent === '等待自动保存…'");
    wait_until(app, kFooterGone);

    // A new start loses the page's state, so the subtitle read below must come from storage.
    app.restart();
    open_day(app);
    open_panel(app, "买菜");
    EXPECT_EQ(app.execute("return document.querySelector(\"input[aria-label='副标题']\").value;"),
              "两斤");
    const std::string next = tomorrow(app);
    click(app, kPanel + "//button[normalize-space()='明天']");
    wait_until(app, "document.querySelector('.day-head h1')?.textContent === " + json(next).dump());
    wait_until(app,
               "[...document.querySelectorAll('.day-row-title')].map((el) => "
               "el.textContent).join() === '买菜' && " +
                   kFooterGone);
    app.close_program();

    const auto db = database_of(app.home());
    // One row in the join means that the plan item was moved to tomorrow, not copied there.
    EXPECT_EQ(sqlite(db,
                     "SELECT t.notes, p.execution_date FROM tasks t JOIN daily_plan_items p "
                     "ON p.task_id = t.id;"),
              "两斤|" + next + "\n");
    // A repeated autosave or a move recorded twice would raise one of these counts.
    EXPECT_EQ(sqlite(db,
                     "SELECT kind, count(*) FROM sync_outbox WHERE kind IN "
                     "('save_task_details', 'edit_task') GROUP BY kind ORDER BY kind;"),
              "edit_task|1\nsave_task_details|1\n");
}

TEST(TaskPanel, AnInsertedPictureIsStoredScaledAsJpeg) {
    AppSession app;
    open_day(app);
    capture(app, "画");
    open_panel(app, "画");
    // The picture is read from its file as a Blob, which the page of a "local" URI scheme may
    // not do: the program's scheme must stay secure but not local.
    ASSERT_EQ(
        app.execute_async("new Blob(['x']).text().then(() => done(true), () => done(false));"),
        true);
    const std::filesystem::path picture = app.home().path() / "picture.png";
    // The page draws the picture itself. The part before the comma must go, because
    // base64_decode() would take "data" for content and stop at the colon.
    write_file(picture, base64_decode(app.execute(R"(
        const canvas = document.createElement('canvas');
        canvas.width = 2000;
        canvas.height = 1000;
        const context = canvas.getContext('2d');
        const gradient = context.createLinearGradient(0, 0, 2000, 1000);
        gradient.addColorStop(0, '#2e7a64');
        gradient.addColorStop(1, '#f6f5f1');
        context.fillStyle = gradient;
        context.fillRect(0, 0, 2000, 1000);
        return canvas.toDataURL('image/png').split(',')[1];)")
                                          .get<std::string>()));
    // Typing a path into a file input is how WebDriver chooses a file.
    type_text(app, kPanel + "//input[@type='file']", picture.string());
    // An error also ends the wait, so a refused picture fails below with its message instead of a
    // timeout.
    wait_until(app,
               "document.querySelector(\"[aria-label='任务描述'] img\")?.complete === true || "
               "!!document.querySelector('.task-panel-error')");
    ASSERT_EQ(
        app.execute("return document.querySelector('.task-panel-error')?.textContent ?? null;"),
        nullptr);
    EXPECT_EQ(app.execute("return document.querySelector(\"[aria-label='任务描述'] "
                          "img\").naturalWidth;"),
              720);
    wait_until(app, kFooterGone + " && !document.querySelector('.task-panel-error')");
    app.close_program();

    // With a picture in it, the notes column holds a JSON document. The line break that ends the
    // sqlite output is whitespace to the parser.
    const json notes = json::parse(sqlite(database_of(app.home()), "SELECT notes FROM tasks;"));
    EXPECT_EQ(notes["tavrinNote"], 1);
    const std::string src = notes["blocks"][0]["src"].get<std::string>();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(src.rfind("data:image/jpeg;base64,", 0), 0u);
    // The limit counts characters of the whole data URL. At 4 characters for 3 bytes, less the 23
    // of the prefix, that leaves about 52,000 bytes of JPEG.
    EXPECT_LE(src.size(), 70000u);
}

TEST(TaskPanel, AWindowCloseWithAnEditThatCannotBeSavedKeepsTheWindowOpen) {
    AppSession app;
    open_day(app);
    capture(app, "写信");
    open_panel(app, "写信");
    // Raising the version behind the running program makes the one the panel has read out of date,
    // so its next save is refused.
    sqlite(database_of(app.home()), "UPDATE tasks SET version = version + 1;");
    type_text(app, kPanel + "//textarea[@aria-label='任务标题']", "给妈妈");
    press_close_window(app);
    wait_until(app,
               "document.querySelector('.task-panel-error [role=alert]')?.textContent === "
               "'任务已有更新，请重新打开详情后再修改。'");
    EXPECT_FALSE(app.program_ended(1s));

    // Reloading gives up the refused edit and reads the current version, so nothing unsaved holds
    // back the second close.
    click(app, kPanel + "//button[normalize-space()='重新加载']");
    wait_until(app,
               kPanelReady + " && !document.querySelector('.task-panel-error') && " + kFooterGone);
    press_close_window(app);
    EXPECT_TRUE(app.program_ended(15s));
}

// The second title is markup whose error handler would set a global if the page ever parsed it as
// HTML. It has to travel through the dialog and the database as plain text.
const char* const kSplitProposal = R"({"summary":"按三项分别写","projectName":"","outcome":"",
  "assumptions":[],"question":null,"nextAction":"写好本周周报","reward":null,"suggestedTaskId":null,
  "tasks":[{"key":"s1","title":"列出三项进展","criteria":"三条要点","estimatedMinutes":null,"dependsOn":[]},
           {"key":"s2","title":"<img src=x onerror=\"window.__pwned=1\">","criteria":"成稿","estimatedMinutes":null,"dependsOn":[]},
           {"key":"s3","title":"发给组长","criteria":"已发送","estimatedMinutes":null,"dependsOn":[]}]})";

TEST(TaskPanel, TheAiSplitAddsTheProposedSubtasksInOneOperation) {
    // Declared before the session, so it is listening when the home is prepared and is destroyed
    // only after the program's session.
    e2e::PlanningService service(1, kSplitProposal);
    AppSession app([&](e2e::TempHome& home) {
        e2e::sign_in_at_ai_service(home, service.fake.base_url(), service.fake.ca_pem());
    });
    open_day(app);
    capture(app, "写周报");
    open_panel(app, "写周报");
    click(app, kPanel + "//button[normalize-space()='AI 切分子任务']");
    const std::string dialog = "//dialog[@aria-label='AI 切分子任务']";
    wait_until(app, "document.querySelectorAll('.split-taken li').length === 3");
    const auto generations = service.generations();
    ASSERT_EQ(generations.size(), 1u);
    EXPECT_EQ(generations[0]["mode"], "decompose");
    // The input is the title, a line break and nothing more, as this task has no description.
    EXPECT_EQ(generations[0]["input"], "写周报\n");
    EXPECT_EQ(app.execute("return document.querySelectorAll('.split-step-title')[1].textContent;"),
              "<img src=x onerror=\"window.__pwned=1\">");
    // Equal text alone does not show that no element was made, so the image and the handler's
    // global are both checked for absence.
    EXPECT_EQ(app.execute("return document.querySelector('dialog img') === null && window.__pwned === undefined;"),
              true);

    // The task is on today's plan: its plan becomes a summary record once confirmed.
    click(app, dialog + "//input[@name='confirmSummary']");
    click(app, dialog + "//button[normalize-space()='添加这些子任务']");
    wait_until(app, "[...document.querySelectorAll('dialog p')].some((p) => p.textContent === '子任务已添加。')");

    const auto db = service.database(app);
    // Ordering by rank shows that the subtasks keep the order of the proposal. Notes are empty and
    // deadlines null: the proposal's criteria are not copied into the notes.
    EXPECT_EQ(sqlite(db,
                     "SELECT c.title, c.notes, c.deadline_value IS NULL FROM tasks c JOIN tasks p "
                     "ON p.id = c.parent_task_id WHERE p.title = '写周报' ORDER BY c.task_rank;"),
              "列出三项进展||1\n<img src=x onerror=\"window.__pwned=1\">||1\n发给组长||1\n");
    // All three subtasks share one outbox record.
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM sync_outbox WHERE kind = 'add_subtasks';"), "1\n");
}

}  // namespace
