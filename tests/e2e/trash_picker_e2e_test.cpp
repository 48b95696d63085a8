// The trash tab's picker in a large workspace: the main-road driver's year of tasks (10,000 by
// default; TAVRIN_E2E_LARGE_TASKS names another size), the picker lists no more than its limit,
// finds one task by a part of its title, and that task goes into the trash after the same
// preview as on a small workspace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/large_workspace.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::open_tab;
using e2e::shows;
using e2e::sqlite;
using e2e::wait_until;

const std::string kPanel = "//section[@aria-label='回收站']";
const std::string kField = kPanel + "//input[@role='combobox'][@aria-label='选择内容']";
const std::string kSaved =
    "操作已保存。恢复会重新检查归属和父子关系；已提升或转为独立的任务保留当前位置。下一步需重新选择"
    "。";

int large_tasks() {
    const char* named = std::getenv("TAVRIN_E2E_LARGE_TASKS");
    return named ? std::atoi(named) : 10000;
}

std::string listed_options() {
    return "document.querySelectorAll(\"[role='listbox'] [role='option']\").length";
}

TEST(TrashPicker, FindsATaskOfALargeWorkspaceByPartOfItsTitleAndMovesItIntoTheTrash) {
    const int tasks = large_tasks();
    // Slow steps of a large workspace (opening, the first whole reads) get a timeout that grows
    // with it.
    const auto slow = std::chrono::milliseconds(30000 + tasks * 3);
    AppSession app(e2e::workspace_home(e2e::large_workspace_file(tasks)));
    const std::string today = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
    wait_until(app,
               "document.evaluate(\"" + today + "\", document, null, 9, null)"
               ".singleNodeValue?.disabled === false",
               slow);
    click(app, today);
    wait_until(app, "document.querySelector('.workspace-zone')?.textContent === 'UTC'", slow);
    open_tab(app, "回收站");
    wait_until(app,
               "document.evaluate(\"" + kField +
                   "\", document, null, 9, null).singleNodeValue?.disabled === false && "
                   "!document.querySelector('.trash-panel [role=status]')?.textContent"
                   ".includes('正在读取')",
               slow);

    // Nothing typed: the empty choice and the first 50 tasks, not the workspace.
    click(app, kField);
    wait_until(app, listed_options() + " === 51");

    // A part of one title finds it among the many; its option is chosen by a click.
    const std::string title = "任务 7777";
    e2e::choose_in_picker(app, kPanel, "选择内容", title, "务 7777");
    wait_until(app, shows(kPanel + "//div[@aria-label='删除影响预览']/p[1]",
                          title + "：0 个后代任务。"));
    EXPECT_EQ(app.execute("return document.evaluate(arguments[0], document, null, 9, null)"
                          ".singleNodeValue.value;",
                          e2e::json::array({kField})),
              title);

    click(app, kPanel + "//button[normalize-space()='确认移入回收站']");
    wait_until(app,
               shows(kPanel + "//p[@class='trash-status']", kSaved) +
                   " || !!document.querySelector('.trash-error')?.textContent",
               slow);
    EXPECT_EQ(app.execute("return document.querySelector('.trash-error').textContent;"), "");
    app.close_program();

    EXPECT_EQ(sqlite(app.home().app_data_directory() / "tavrin.db",
                     "SELECT count(*) FROM tasks WHERE title='" + title +
                         "' AND deleted_at IS NOT NULL;"),
              "1\n");
}

}  // namespace
