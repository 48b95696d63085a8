// The workspace view in the real program: a task added under 全部任务 with the quick date 明天 is
// planned for tomorrow and listed under tomorrow in 近期; its completion goes through the impact
// dialog; the frame's task editor overlay opens on it from a page event and closes on Escape.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

// WebDriver's Control (held until the NULL key), Enter, NULL and Escape keys.
const std::string kControl = "\xee\x80\x89";
const std::string kNull = "\xee\x80\x80";
const std::string kEscape = "\xee\x80\x8c";

const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
// Begins with `//`, so it works alone as a whole-page search and also appended to another path, as
// the overlay step near the end of the test does.
const std::string kEditor = "//dialog[@aria-label='任务属性']";

// `title` is pasted between single quotes in the XPath, so it must not contain an apostrophe.
std::string tab(const std::string& title) {
    return "//nav[@aria-label='工作空间视图']//button[normalize-space()='" + title + "']";
}

// A script expression: the row of `title` holds an element of `selector` whose text is `text`.
std::string row_shows(const std::string& title, const std::string& selector,
                      const std::string& text) {
    // Title and text go in through `json(...).dump()`, which adds the quotes and escapes;
    // `selector` is pasted raw into a single-quoted script string and must hold no single quote. A
    // row without a title element compares undefined with the title and simply does not match.
    return "[...document.querySelectorAll('.work-row')].some((row) => "
           "row.querySelector('.work-row-title')?.textContent === " +
           json(title).dump() + " && [...row.querySelectorAll('" + selector +
           "')].some((el) => el.textContent === " + json(text).dump() + "))";
}

// Computed inside the page, so the date follows the browser's time zone. It formats the moment
// 86400000 ms (24 hours) from now and picks the parts by type, which makes the result
// year-month-day whatever order or separators the locale uses.
std::string tomorrow(AppSession& app) {
    return app
        .execute(
            "const parts = new Intl.DateTimeFormat('en-CA', {year: 'numeric', month: "
            "'2-digit', day: '2-digit'}).formatToParts(Date.now() + 86400000);"
            "const part = (type) => parts.find((p) => p.type === type).value;"
            "return `${part('year')}-${part('month')}-${part('day')}`;")
        .get<std::string>();
}

TEST(WorkspaceView, ATaskAddedWithTomorrowIsPlannedCompletedAndOpenedInTheOverlay) {
    AppSession app;
    // Result type 9 is the first matching node. While the button is absent the expression is
    // undefined, not false, so the wait covers both its appearance and its becoming enabled.
    wait_until(app, "document.evaluate(\"" + kTodayButton +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, kTodayButton);
    wait_until(app, "!!document.querySelector(\"[role=tab][aria-selected=true]\")");
    click(app, tab("全部任务"));
    const std::string add = "//section[@aria-label='全部任务']//button[normalize-space()='添加任务']";
    wait_until(app, "document.evaluate(\"" + add +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, add);
    // The dialog has the same label for adding and for viewing a task; the heading tells which
    // mode is open. The overlay check further down expects 任务详情 instead.
    wait_until(app,
               "document.querySelector(\"dialog[aria-label='任务属性'] h2\")?.textContent === "
               "'添加任务'");
    const std::string title = kEditor + "//input[@aria-label='标题']";
    type_text(app, title, "读书");
    click(app, kEditor + "//button[normalize-space()='明天']");
    // Control stays down while Enter is sent, and the closing NULL key lets it go so that later
    // typing is not modified.
    type_text(app, title, kControl + e2e::kEnter + kNull);
    const std::string next = tomorrow(app);
    // Both halves must hold together: the row carries the planned date and the dialog has gone, so
    // the tab clicks that follow do not meet an open dialog.
    wait_until(app, row_shows("读书", ".work-row-time", "计划 " + next) +
                        " && !document.querySelector(\"dialog[aria-label='任务属性']\")");

    click(app, tab("今日与近期"));
    click(app, "//div[@aria-label='时间']//button[normalize-space()='近期']");
    // Joining the titles makes this an exact check of the whole day: a second task under tomorrow
    // would give `读书,…` and the wait would not succeed.
    wait_until(app, "[...document.querySelectorAll(\"section.work-day[aria-label='" + next +
                        "'] .work-row-title\")].map((el) => el.textContent).join() === '读书'");

    click(app, tab("全部任务"));
    wait_until(app, row_shows("读书", ".work-row-status", "待办"));
    click(app, "//select[@aria-label='状态：读书']/option[normalize-space()='已完成']");
    wait_until(app,
               "document.querySelector(\"dialog[aria-label='确认影响'] .work-impact\")?.textContent "
               "=== '将「读书」设为已完成。会一并处理未结束子任务：无。'");
    click(app, "//dialog[@aria-label='确认影响']//button[normalize-space()='确认执行']");
    // Ends on success or on an alert, so a refused change does not have to run out the wait; the
    // assertion after it then shows the alert's text.
    wait_until(app, "(" + row_shows("读书", ".work-row-status", "已完成") +
                        " && !document.querySelector(\"dialog[aria-label='确认影响']\")) || "
                        "!!document.querySelector('.workspace-alerts [role=alert]')");
    ASSERT_EQ(app.execute("return document.querySelector('.workspace-alerts')?.textContent ?? "
                          "null;"),
              nullptr);

    // The event's detail is the task id, read from the row's `data-task`. If no row has the title,
    // reading `row.dataset` throws, and the script does not return true.
    ASSERT_EQ(app.execute(R"(
        const row = [...document.querySelectorAll('.work-row')].find(
          (el) => el.querySelector('.work-row-title')?.textContent === '读书');
        window.dispatchEvent(new CustomEvent('tavrin-work-task', { detail: row.dataset.task }));
        return true;)"),
              true);
    wait_until(app,
               "document.querySelector(\".work-overlay dialog[aria-label='任务属性'] "
               "h2\")?.textContent === '任务详情'");
    type_text(app, "//div[@class='work-overlay']" + kEditor + "//input[@aria-label='标题']",
              kEscape);
    wait_until(app, "!document.querySelector('.work-overlay')");
    app.close_program();

    // The query gives one line per planned item, so the exact match also proves that the task was
    // planned once and that nothing else was. `next` is the date computed earlier, not computed
    // again here.
    EXPECT_EQ(sqlite(app.home().app_data_directory() / "tavrin.db",
                     "SELECT t.title, p.execution_date, t.status FROM daily_plan_items p JOIN "
                     "tasks t ON t.id = p.task_id;"),
              "读书|" + next + "|completed\n");
}

}  // namespace
