// The personal task list "杂事" in the real program: a person captures a task, completes it and
// takes that back, deletes it and restores it; then a change the core refuses leaves the row as
// it was and says why.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;

using e2e::click;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

// The title must match exactly, so this finds the row only if the spaces typed around the title
// were removed.
const std::string kRow = "//li[contains(@class,'todo-row') and .//button[@class='todo-title' and "
                         "text()='写周报']]";

// Gives a script expression, not the status itself, so that it can be joined into longer
// conditions. Without a row it evaluates to undefined and equals no status name.
std::string row_status() {
    return "document.querySelector('.todo-row .todo-status')?.textContent";
}

void choose_status(AppSession& app, const std::string& name) {
    click(app, kRow + "//select[@aria-label='状态']/option[text()='" + name + "']");
}

TEST(TodosScreen, APersonCapturesCompletesUndoesDeletesAndRestoresATask) {
    AppSession app;
    wait_until(app, "!!document.evaluate(\"//nav//button[normalize-space()='杂事']\", document, "
                    "null, 9, null).singleNodeValue?.disabled === false");
    click(app, "//nav//button[normalize-space()='杂事']");
    wait_until(app, "!!document.querySelector(\".todos-screen input[aria-label='添加任务']\")");
    // The spaces around the title are deliberate: the next wait expects it trimmed, with the
    // default status and priority.
    type_text(app, "//section[@aria-label='杂事']//input[@aria-label='添加任务']",
              std::string("  写周报 ") + e2e::kEnter);
    wait_until(app, "document.querySelector('.todo-row .todo-title')?.textContent === '写周报' && " +
                        row_status() + " === '待办' && " +
                        "document.querySelector('.todo-row .todo-priority')?.textContent === 'P4'");

    choose_status(app, "已完成");
    // The undo button is part of the condition because the next step clicks it.
    wait_until(app, row_status() + " === '已完成' && !!document.querySelector('.todos-undo')");
    click(app, "//button[normalize-space()='撤销状态更改']");
    wait_until(app, row_status() + " === '待办'");

    // The status can already read as undone while the delete button is still disabled, so the
    // button gets a wait of its own.
    wait_until(app, "document.querySelector('.todo-row .todo-delete')?.disabled === false");
    click(app, kRow + "//button[normalize-space()='删除']");
    wait_until(app, "!document.querySelector('.todo-row') && "
                    "!!document.querySelector('.todos-restore')");
    click(app, "//button[normalize-space()='恢复任务']");
    wait_until(app, "document.querySelector('.todo-row .todo-title')?.textContent === '写周报'");
    app.close_program();

    const auto db = app.home().app_data_directory() / "tavrin.db";
    // The restored task has the status it had before deletion, and its deletion mark is cleared.
    EXPECT_EQ(sqlite(db, "SELECT title, status, deleted_at IS NULL FROM tasks;"), "写周报|todo|1\n");
    // Restoring does not remove the batch: its row stays and is marked with the time of the
    // restore.
    EXPECT_EQ(sqlite(db, "SELECT restored_at IS NOT NULL FROM trash_batches;"), "1\n");
    // The counts cover the whole run, so a lost or repeated operation of either kind fails here.
    EXPECT_EQ(sqlite(db, "SELECT kind, count(*) FROM sync_outbox GROUP BY kind ORDER BY kind;"),
              "productivity|4\ntrash|2\n");
}

TEST(TodosScreen, AChangeOfATaskChangedElsewhereIsRefusedAndTheRowKeepsItsStatus) {
    AppSession app;
    wait_until(app, "!!document.evaluate(\"//nav//button[normalize-space()='杂事']\", document, "
                    "null, 9, null).singleNodeValue?.disabled === false");
    click(app, "//nav//button[normalize-space()='杂事']");
    wait_until(app, "!!document.querySelector(\".todos-screen input[aria-label='添加任务']\")");
    type_text(app, "//section[@aria-label='杂事']//input[@aria-label='添加任务']",
              std::string("写周报") + e2e::kEnter);
    wait_until(app, row_status() + " === '待办'");

    // The list on screen still holds the old version, so the change chosen next is based on
    // outdated content and the core refuses it.
    sqlite(app.home().app_data_directory() / "tavrin.db",
           "UPDATE tasks SET version = version + 1;");
    choose_status(app, "已完成");
    // Waiting for the message first means that the status below is read after the refusal, not
    // while the change is still under way.
    wait_until(app, "document.querySelector('.todos-alert')?.textContent === "
                    "'内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。'");
    EXPECT_EQ(app.execute("return " + row_status() + ";"), "待办");
}

}  // namespace
