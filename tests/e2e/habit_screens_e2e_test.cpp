// The habit screens in the real program: a daily habit created on the habit tab and checked in
// there shows among today's tasks as done; its toggle in the day list takes the check-in back,
// which the tab shows; its name opens the read-only detail, which Escape closes.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::open_tab;
using e2e::shows;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
const std::string kPanel = "//section[@aria-label='习惯']";
const std::string kCard = kPanel + "//article[@aria-label='晨读']";
// WebDriver's Escape key.
const std::string kEscape = "\xee\x80\x8c";

std::string exists(const std::string& xpath) {
    return "!!document.evaluate(" + json(xpath).dump() + ", document, null, 9, null)" +
           ".singleNodeValue";
}

TEST(HabitScreens, AHabitIsCreatedCheckedInShownInTheDayListAndTakenBack) {
    AppSession app;
    wait_until(app, "document.evaluate(\"" + kTodayButton +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, kTodayButton);
    // The view's first read stores the device zone as the workspace zone.
    wait_until(app, "document.querySelector('.workspace-zone')?.textContent === 'Asia/Shanghai'");
    open_tab(app, "习惯");
    wait_until(app, shows(kPanel + "//h2", "习惯"));

    click(app, kPanel + "//button[normalize-space()='创建习惯']");
    type_text(app, kPanel + "//input[@aria-label='习惯名称']", "晨读");
    click(app, kPanel + "//button[normalize-space()='保存习惯']");
    wait_until(app, shows(kCard + "/p[1]", "每日 · 未记录") +
                        " || !!document.querySelector('.habits-panel > [role=alert]')");
    ASSERT_EQ(app.execute("return document.querySelector('.habits-panel > [role=alert]')"
                          "?.textContent ?? null;"),
              nullptr);

    click(app, kCard + "//button[normalize-space()='完成']");
    wait_until(app, shows(kCard + "/p[1]", "每日 · 已完成"));

    open_tab(app, "今日与近期");
    const std::string done = "//details[contains(@class,'day-done')]";
    wait_until(app, exists(done + "//li[.//span[normalize-space()='习惯']]//button[normalize-space()='晨读']"));
    click(app, done + "//button[@aria-label='撤销完成：晨读']");
    wait_until(app, exists("//section[@aria-label='上午']//button[@aria-label='完成习惯：晨读']"));

    open_tab(app, "习惯");
    wait_until(app, shows(kCard + "/p[1]", "每日 · 未记录"));

    open_tab(app, "今日与近期");
    const std::string name = "//section[@aria-label='上午']//button[normalize-space()='晨读']";
    wait_until(app, exists(name));
    click(app, name);
    wait_until(app, exists("//aside[@aria-label='习惯详情']"));
    type_text(app, "//aside[@aria-label='习惯详情']//button[@aria-label='关闭习惯详情']", kEscape);
    wait_until(app, "!document.querySelector(\"aside[aria-label='习惯详情']\")");
    app.close_program();

    const auto database = app.home().app_data_directory() / "tavrin.db";
    EXPECT_EQ(sqlite(database,
                     "SELECT (SELECT count(*) FROM habits), s.version, s.time_zone, "
                     "coalesce(e.status, 'null'), e.version FROM habit_schedules s "
                     "JOIN habit_entries e ON e.habit_id = s.habit_id;"),
              "1|0|Asia/Shanghai|null|1\n");
}

}  // namespace
