// Closing the window in the real program while something is not yet saved: the project form's
// typed name makes the close ask, through the title bar's close button and through the window
// manager's close request alike; a task panel's autosave that is still awaited keeps the window
// open until it answers; and keys typed while autosaves run all arrive and are saved.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;
using namespace std::chrono_literals;

const std::string kNewProject = "//nav[@aria-label='项目导航']//button[@aria-label='新建项目']";
const std::string kNameField = "//dialog[@aria-label='新建项目']//input[@name='name']";
const std::string kQuestion = "!!document.querySelector('[role=alertdialog]')";
const std::string kPanel = "//aside[@aria-label='任务详情']";
const std::string kSubtitle = kPanel + "//input[@aria-label='副标题']";
const std::string kFooterGone = "!document.querySelector('.task-panel-footer')";

std::filesystem::path database_of(AppSession& app) {
    return app.home().app_data_directory() / "tavrin.db";
}

// Clicks the element a script finds once the script has answered, so the answer is not lost
// with the program when the click closes it.
void click_soon(AppSession& app, const std::string& query) {
    ASSERT_EQ(app.execute("const el = " + query +
                          "; if (!el) return false; setTimeout(() => el.click(), 100); "
                          "return true;"),
              true);
}

void press_close_button(AppSession& app) {
    click_soon(app, "document.querySelector('[aria-label=\"关闭窗口\"]')");
}

void send_window_manager_close(AppSession& app) {
    const auto pids = e2e::tavrin_processes_of(app.home());
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_TRUE(e2e::request_window_close(e2e::shared_display(), pids.front()));
}

void answer_question(AppSession& app, const std::string& answer) {
    click_soon(app,
               "[...document.querySelectorAll('[role=alertdialog] button')].find((b) => "
               "b.textContent === " +
                   json(answer).dump() + ")");
}

// The project form holds a typed name; each close request asks, "返回" keeps the window and the
// text, "关闭" ends the program.
void close_asks_while_the_project_form_holds_text(
    const std::function<void(AppSession&)>& request_close) {
    AppSession app;
    wait_until(app, "document.evaluate(\"" + kNewProject +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, kNewProject);
    wait_until(app, "!!document.querySelector(\"dialog[aria-label='新建项目']\")");
    type_text(app, kNameField, "搬家");

    request_close(app);
    wait_until(app, kQuestion);
    EXPECT_EQ(app.execute("return document.querySelector('[role=alertdialog] p').textContent;"),
              "有未保存的内容，仍要关闭窗口吗？");
    answer_question(app, "返回");
    wait_until(app, "!document.querySelector('[role=alertdialog]')");
    EXPECT_FALSE(app.program_ended(1s));
    EXPECT_EQ(app.execute("return document.querySelector(\"dialog[aria-label='新建项目'] "
                          "input[name='name']\").value;"),
              "搬家");

    request_close(app);
    wait_until(app, kQuestion);
    answer_question(app, "关闭");
    EXPECT_TRUE(app.program_ended(15s));
}

TEST(WindowCloseGuard, TheCloseButtonAsksWhileTheProjectFormHoldsText) {
    close_asks_while_the_project_form_holds_text(press_close_button);
}

TEST(WindowCloseGuard, TheWindowManagersCloseAsksWhileTheProjectFormHoldsText) {
    close_asks_while_the_project_form_holds_text(send_window_manager_close);
}

// A page whose script is stuck never takes the close request: the window closes anyway once the
// shell has waited for it long enough.
TEST(WindowCloseGuard, AWindowManagersCloseThatTheStuckPageNeverTakesStillCloses) {
    AppSession app;
    app.execute(
        "setTimeout(() => { const end = Date.now() + 60000; while (Date.now() < end) {} }, 100);");
    std::this_thread::sleep_for(500ms);
    send_window_manager_close(app);
    EXPECT_FALSE(app.program_ended(5s));
    EXPECT_TRUE(app.program_ended(20s));
}

// Stops the program's own process (not the page's web process) for `length`: the page keeps
// running, typing and sending, while every command it sends waits for an answer.
void pause_program(AppSession& app, std::chrono::milliseconds length) {
    const auto pids = e2e::tavrin_processes_of(app.home());
    ASSERT_EQ(pids.size(), 1u);
    ::kill(pids.front(), SIGSTOP);
    std::this_thread::sleep_for(length);
    ::kill(pids.front(), SIGCONT);
}

void open_panel_on_a_new_task(AppSession& app, const std::string& title) {
    e2e::capture_today(app, title);
    const std::string row = "//button[contains(@class,'day-row-title') and text()='" + title + "']";
    wait_until(app, "document.evaluate(\"" + row +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, row);
    wait_until(app,
               "document.querySelector(\"aside[aria-label='任务详情'] "
               "input[aria-label='副标题']\")?.disabled === false");
}

TEST(WindowCloseGuard, AnAwaitedAutosaveKeepsTheWindowOpenUntilItAnswers) {
    AppSession app;
    open_panel_on_a_new_task(app, "写信");
    type_text(app, kSubtitle, "给妈妈");
    // The autosave goes out 500 ms after the typing and the close 700 ms after it, both while
    // the program is stopped: the close is decided while the save's answer is still awaited.
    app.execute(
        "setTimeout(() => document.querySelector('[aria-label=\"关闭窗口\"]').click(), 700);");
    pause_program(app, 1500ms);
    EXPECT_TRUE(app.program_ended(15s));
    EXPECT_EQ(sqlite(database_of(app), "SELECT notes FROM tasks WHERE title = '写信';"),
              "给妈妈\n");
}

// A person's keys, 15 ms apart, as the page receives them: a key pressed while the field is
// disabled does not arrive. Ten keys, a pause that starts an autosave, then ninety more.
constexpr const char* kTypist = R"JS(
    const field = document.querySelector("aside[aria-label='任务详情'] input[aria-label='副标题']");
    window.__typist = { arrived: 0, done: false };
    const press = (key) => {
      if (field.disabled) return;
      field.focus();
      field.value += key;
      field.dispatchEvent(new InputEvent('input', { bubbles: true, data: key, inputType: 'insertText' }));
      window.__typist.arrived += 1;
    };
    let key = 0;
    const next = () => {
      if (key === 100) { window.__typist.done = true; return; }
      press(String(key % 10));
      key += 1;
      setTimeout(next, key === 10 ? 700 : 15);
    };
    next();)JS";

TEST(WindowCloseGuard, KeysTypedWhileAutosavesRunAllArriveAndAreSaved) {
    AppSession app;
    open_panel_on_a_new_task(app, "打字");
    app.execute(kTypist);
    // Stopped from before the autosave until after the last key: every key after the tenth is
    // typed while that save waits for its answer.
    std::this_thread::sleep_for(300ms);
    pause_program(app, 2500ms);
    wait_until(app, "window.__typist.done && " + kFooterGone, 20s);
    std::string typed;
    for (int key = 0; key < 100; ++key) typed += static_cast<char>('0' + key % 10);
    EXPECT_EQ(app.execute("return window.__typist.arrived;"), 100);
    EXPECT_EQ(app.execute("return document.querySelector(\"aside[aria-label='任务详情'] "
                          "input[aria-label='副标题']\").value;"),
              typed);
    EXPECT_EQ(sqlite(database_of(app), "SELECT notes FROM tasks WHERE title = '打字';"),
              typed + "\n");
    // A save ran while the keys arrived, and another took what came meanwhile.
    EXPECT_GE(
        std::stoi(sqlite(database_of(app),
                         "SELECT count(*) FROM sync_outbox WHERE kind = 'save_task_details';")),
        2);
}

}  // namespace
