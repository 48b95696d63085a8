// The day screen and the inbox in the real program: a person captures, ticks and unticks a
// task across a page reload and a restart, a failing day preparation still lists the day, a
// completed row is deleted from its menu, and an inbox task scheduled for tomorrow moves to
// tomorrow's day list.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::json;
using namespace std::chrono_literals;

using e2e::click;
using e2e::find_element;
using e2e::kEnter;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

std::filesystem::path database_of(e2e::TempHome& home) {
    return home.app_data_directory() / "tavrin.db";
}

const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
const std::string kInboxButton = "//nav[@aria-label='主导航']//button[normalize-space()='收件箱']";
const std::string kDayCapture = "//input[@aria-label='添加任务']";

std::string row_xpath(const std::string& title) {
    return "//li[contains(@class,'day-row')][.//*[contains(@class,'day-row-title') and text()='" +
           title + "']]";
}

// Sidebar buttons are disabled while a screen is busy; a person waits until they are not.
void click_nav(AppSession& app, const std::string& xpath) {
    wait_until(app, "document.evaluate(\"" + xpath +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, xpath);
}

void open_day(AppSession& app) {
    click_nav(app, kTodayButton);
    wait_until(app, "!!document.querySelector(\"input[aria-label='添加任务']\")");
}

void wait_for_rows(AppSession& app, const json& rows) {
    wait_until(app,
               "JSON.stringify([...document.querySelectorAll('.day-row')].map((row) => "
               "row.querySelector('.day-row-title').textContent + ':' + row.dataset.status)) === " +
                   json(rows.dump()).dump() +
                   " && !document.querySelector('.day-row.is-celebrating')");
}

void capture(AppSession& app, const std::string& typed) {
    type_text(app, kDayCapture, typed + kEnter);
}

TEST(DayScreen, APersonCapturesTicksAndUnticksAcrossAReloadAndARestart) {
    AppSession app;
    open_day(app);
    capture(app, "  买菜　");
    wait_for_rows(app, json::array({"买菜:todo"}));
    EXPECT_EQ(app.execute("return document.querySelector(\"input[aria-label='添加任务']\").value;"),
              "");

    click(app, row_xpath("买菜") + "//button[contains(@class,'day-toggle')]");
    wait_for_rows(app, json::array({"买菜:completed"}));

    app.execute("location.reload(); return 1;");
    wait_until(app,
               "document.readyState === 'complete' && !!window.__TAVRIN__ && "
               "!document.querySelector('.day-screen')");
    open_day(app);
    wait_for_rows(app, json::array({"买菜:completed"}));

    app.restart();
    open_day(app);
    wait_for_rows(app, json::array({"买菜:completed"}));

    click(app, row_xpath("买菜") + "//button[contains(@class,'day-toggle')]");
    wait_for_rows(app, json::array({"买菜:todo"}));
    app.close_program();

    const auto db = database_of(app.home());
    EXPECT_EQ(sqlite(db, "SELECT title, status, version FROM tasks;"), "买菜|todo|2\n");
    EXPECT_EQ(sqlite(db, "SELECT count(*), count(revoked_at) FROM execution_records;"), "1|1\n");
    EXPECT_EQ(sqlite(db, "SELECT kind, count(*) FROM sync_outbox GROUP BY kind ORDER BY kind;"),
              "capture_task|1\ncomplete_task|1\nproductivity|1\nundo_completion|1\n");
}

TEST(DayScreen, AFailingPreparationStillListsTheDayAndCaptures) {
    AppSession app;
    open_day(app);
    capture(app, "买菜");
    wait_for_rows(app, json::array({"买菜:todo"}));

    app.restart([](e2e::TempHome& home) {
        sqlite(database_of(home), "UPDATE workspace_settings SET time_zone='Mars/Base';");
    });
    open_day(app);
    wait_for_rows(app, json::array({"买菜:todo"}));
    wait_until(app,
               "document.querySelector('.day-prepare-error')?.textContent === "
               "'未能确认操作结果，请重试；相同操作不会重复保存。'");

    capture(app, "买牛奶");
    wait_until(app,
               "[...document.querySelectorAll('.day-row-title')].some((el) => el.textContent === "
               "'买牛奶')");
    EXPECT_EQ(app.execute("return document.querySelector('.day-capture-error');"), nullptr);
}

TEST(DayScreen, ACompletedRowIsDeletedFromItsMenu) {
    AppSession app;
    open_day(app);
    capture(app, "买菜");
    wait_for_rows(app, json::array({"买菜:todo"}));
    click(app, row_xpath("买菜") + "//button[contains(@class,'day-toggle')]");
    wait_for_rows(app, json::array({"买菜:completed"}));

    e2e::open_day_row_menu(app, "买菜");
    EXPECT_EQ(app.execute("return [...document.querySelectorAll('.row-menu [role=menuitem]')]"
                          ".map((item) => item.textContent);"),
              json::array({"删除任务"}));
    click(app, "//*[contains(@class,'row-menu')]//button[normalize-space()='删除任务']");
    wait_for_rows(app, json::array());
    EXPECT_EQ(app.execute("return document.querySelector('.day-error-line [role=alert]');"),
              nullptr);
    app.close_program();

    EXPECT_EQ(sqlite(database_of(app.home()), "SELECT count(deleted_at) FROM tasks;"), "1\n");
}

TEST(InboxScreen, ATaskScheduledForTomorrowWithAnEffortMovesToTomorrowsDay) {
    AppSession app;
    click_nav(app, kInboxButton);
    wait_until(app, "!!document.querySelector(\"input[aria-label='添加到收件箱']\")");
    type_text(app, "//input[@aria-label='添加到收件箱']", std::string("  读书 ") + kEnter);
    wait_until(app,
               "[...document.querySelectorAll('.inbox-title')].map((el) => el.textContent).join() "
               "=== '读书'");

    click(app, "//button[contains(@class,'inbox-item')][.//span[text()='读书']]");
    const std::string panel = "//aside[@aria-label='收件箱任务详情']";
    wait_until(app,
               "document.querySelector(\"aside[aria-label='收件箱任务详情'] "
               "textarea\")?.disabled === false");
    const json tomorrow = app.execute(
        "const parts = new Intl.DateTimeFormat('en-CA', {year: 'numeric', month: '2-digit', "
        "day: '2-digit'}).formatToParts(Date.now() + 86400000);"
        "const part = (type) => parts.find((p) => p.type === type).value;"
        "return `${part('year')}-${part('month')}-${part('day')}`;");
    click(app, panel + "//button[normalize-space()='中等难度']");
    wait_until(app,
               "!document.querySelector('.task-panel-footer') && document.querySelector(\""
               "aside[aria-label='收件箱任务详情'] textarea\")?.disabled === false");
    click(app, panel + "//button[normalize-space()='明天']");

    wait_until(app, "document.querySelector('.day-head h1')?.textContent === " + tomorrow.dump());
    wait_for_rows(app, json::array({"读书:todo"}));
    click_nav(app, kInboxButton);
    wait_until(app,
               "document.querySelector('.inbox-screen [role=status]')?.textContent === "
               "'暂无未安排的独立任务。'");
    app.close_program();
    EXPECT_EQ(sqlite(database_of(app.home()),
                     "SELECT t.default_estimated_minutes, p.execution_date FROM tasks t "
                     "JOIN daily_plan_items p ON p.task_id = t.id;"),
              "30|" + tomorrow.get<std::string>() + "\n");
}

}  // namespace
