// The trash tab in the real program: a task captured on the personal list is moved into the
// trash after its preview, listed as a batch that can be restored, restored, and back on the list.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::open_tab;
using e2e::open_workspace_view;
using e2e::shows;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

const std::string kTodosButton = "//nav//button[normalize-space()='杂事']";
const std::string kPanel = "//section[@aria-label='回收站']";
const std::string kEntry = kPanel + "//article[@aria-label='写周报']";
const std::string kSaved =
    "操作已保存。恢复会重新检查归属和父子关系；已提升或转为独立的任务保留当前位置。下一步需重新选择"
    "。";

// Waited for twice: before the deletion, to know that the list has been read, and after the
// restore, to see that the batch has left it.
const std::string kEmpty =
    "[...document.querySelectorAll('.trash-panel > p')].some((p) => p.textContent === "
    "'回收站为空。')";

// The XPath is placed between double quotes in the script, so it must use single quotes only. An
// element not yet on the page counts as not enabled.
std::string enabled(const std::string& xpath) {
    return "document.evaluate(\"" + xpath +
           "\", document, null, 9, null).singleNodeValue?.disabled === false";
}

TEST(TrashScreen, ATaskIsMovedIntoTheTrashAfterItsPreviewAndRestoredToItsList) {
    AppSession app;
    wait_until(app, enabled(kTodosButton));
    click(app, kTodosButton);
    wait_until(app, "!!document.querySelector(\".todos-screen input[aria-label='添加任务']\")");
    type_text(app, "//section[@aria-label='杂事']//input[@aria-label='添加任务']",
              std::string("写周报") + e2e::kEnter);
    wait_until(app, "document.querySelector('.todo-row .todo-title')?.textContent === '写周报'");

    open_workspace_view(app);
    open_tab(app, "回收站");
    wait_until(app, kEmpty);
    click(app, kPanel + "//select[@aria-label='内容类型']/option[text()='任务']");
    e2e::choose_in_picker(app, kPanel, "选择内容", "写周报");
    // The preview has to be there before the move can be confirmed. The task has no subtasks,
    // hence 0 descendants.
    wait_until(app,
               shows(kPanel + "//div[@aria-label='删除影响预览']/p[1]", "写周报：0 个后代任务。"));
    click(app, kPanel + "//button[normalize-space()='确认移入回收站']");
    // Either outcome ends this wait, the saved notice or an error text.
    wait_until(app, shows(kPanel + "//p[@class='trash-status']", kSaved) +
                        " || !!document.querySelector('.trash-error')?.textContent");
    // Only the end of the entry's second paragraph is compared, the part that says the batch can
    // be restored.
    wait_until(app, "document.evaluate(\"" + kEntry +
                        "/p[2]\", document, null, 9, null)"
                        ".singleNodeValue?.textContent.endsWith(' · 可恢复') === true");
    // The error element has to exist and be empty, as reading the text of a missing one would
    // throw.
    EXPECT_EQ(app.execute("return document.querySelector('.trash-error').textContent;"), "");

    click(app, kEntry + "//button[normalize-space()='恢复 写周报']");
    wait_until(app, kEmpty);

    click(app, kTodosButton);
    wait_until(app, "document.querySelector('.todo-row .todo-title')?.textContent === '写周报'");
    app.close_program();

    // A single row shows that the same task came back, with no copy made by the restore.
    EXPECT_EQ(sqlite(app.home().app_data_directory() / "tavrin.db",
                     "SELECT title, deleted_at IS NULL FROM tasks;"),
              "写周报|1\n");
}

}  // namespace
