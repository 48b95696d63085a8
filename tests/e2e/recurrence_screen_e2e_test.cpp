// The recurring-task tab in the real program: a daily rule saved from the form lists its 31 dates
// up to 30 days ahead, one batch expands them into tasks that the day's suggestions offer, and
// stopping the rule keeps every task while the template is switched off.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::day_after;
using e2e::json;
using e2e::open_tab;
using e2e::open_workspace_view;
using e2e::shows;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

const std::string kPanel = "//section[@aria-label='重复任务']";
const std::string kCard = kPanel + "//article[@aria-label='晨跑']";
const std::string kExpand = kCard + "//button[normalize-space()='补齐下一批（最多100项）']";

TEST(RecurrenceScreen, ARuleIsSavedExpandedSuggestedAndStoppedKeepingItsTasks) {
    AppSession app;
    open_workspace_view(app);
    open_tab(app, "重复任务");
    wait_until(app, shows(kPanel + "/h2", "重复任务"));
    wait_until(app, shows(kPanel + "/p[1]",
                          "固定日历规则只生成独立的顶层任务和计划日期，不自动设置期限。补齐包含离线"
                          "遗漏和未来30天；完成某一次不移动后续日期。"));

    const std::string today = day_after(app, 0);
    const std::string last = day_after(app, 30);
    wait_until(app, "document.querySelector(\"input[aria-label='开始日期']\")?.value === " +
                        json(today).dump());
    type_text(app, kPanel + "//input[@aria-label='标题']", "晨跑");
    click(app, kPanel + "//button[normalize-space()='保存规则']");
    wait_until(app, shows(kCard + "/p[1]", "启用 · Asia/Shanghai · 从 " + today + " 开始") +
                        " || !!document.querySelector('.recurrence-panel > [role=alert]')");
    wait_until(app, shows(kCard + "/p[2]", "已检查至 尚未展开；到 " + last + " 尚余 31 项"));

    click(app, kExpand);
    wait_until(app, shows(kCard + "/p[2]", "已检查至 " + last + "；到 " + last + " 尚余 0 项") +
                        " && document.evaluate(" + json(kExpand).dump() +
                        ", document, null, 9, null).singleNodeValue.disabled === true");

    open_tab(app, "今日与近期");
    wait_until(app,
               "[...document.querySelectorAll('.day-suggestions .suggestion-title')].some((el) => "
               "el.textContent === '晨跑')");

    open_tab(app, "重复任务");
    // The tab reads its templates again when it is shown; the card's buttons come with that read.
    wait_until(app, shows(kCard + "//button[normalize-space()='停止规则…']", "停止规则…"));
    click(app, kCard + "//button[normalize-space()='停止规则…']");
    click(app,
          "//dialog[@aria-label='停止重复规则']//"
          "button[normalize-space()='确认停止并保留已生成任务']");
    wait_until(app, shows(kCard + "/p[1]", "已停止 · Asia/Shanghai · 从 " + today + " 开始") +
                        " && document.evaluate(" + json(kCard).dump() +
                        ", document, null, 9, null).singleNodeValue.querySelectorAll('button')"
                        ".length === 0 && !document.querySelector('dialog')");
    ASSERT_EQ(app.execute("return document.querySelector('.recurrence-panel > [role=alert]')"
                          "?.textContent ?? null;"),
              nullptr);
    app.close_program();

    EXPECT_EQ(sqlite(app.home().app_data_directory() / "tavrin.db",
                     "SELECT (SELECT count(*) FROM tasks WHERE recurrence_template_id = r.id), "
                     "r.enabled, r.title FROM recurrence_templates r;"),
              "31|0|晨跑\n");
}

}  // namespace
