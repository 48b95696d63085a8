// The tabs 时区与标签 and 项目与分区 and the inbox's completion in the real program: the workspace
// zone changes after its preview, a new label reaches the task editor, a project made from a
// clarified capture is paused, and an inbox task is completed and reopened.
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

const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
const std::string kInboxButton = "//nav[@aria-label='主导航']//button[normalize-space()='收件箱']";

// The title goes between single quotes in the XPath, so it must not contain one itself.
std::string tab(const std::string& title) {
    return "//nav[@aria-label='工作空间视图']//button[normalize-space()='" + title + "']";
}

// The path starts with "//", so alone it searches the whole document, and appended to another path
// it searches only below that element: "//dialog[...]" + button("确认执行") finds the button inside
// that dialog.
std::string button(const std::string& text) {
    return "//button[normalize-space()='" + text + "']";
}

// A script expression: the element at `xpath` exists and is enabled.
std::string enabled(const std::string& xpath) {
    // The XPath holds single quotes, so dump() wraps it in double quotes as a script string. Type
    // 9 asks for the first matching node. A missing element gives undefined and not false, so the
    // expression holds only for an element that is there and enabled.
    return "document.evaluate(" + json(xpath).dump() +
           ", document, null, 9, null).singleNodeValue?.disabled === false";
}

// Yields the option texts as an array in document order, which callers either search with includes
// or return whole for comparison.
std::string options_of(const std::string& label) {
    return "[...document.querySelectorAll(\"select[aria-label='" + label +
           "'] option\")].map((o) => o.textContent)";
}

// Waits add " || !" in front of this, which gives "!!document.querySelector(...)", true once an
// alert is there. A refused step therefore ends its wait at once, and the assertion after it
// prints the alert's text instead of a timeout.
const std::string kNoAlert = "!document.querySelector('[role=alert]')";

void change_zone(AppSession& app) {
    const std::string zone = "//input[@aria-label='IANA 时区']";
    // The field must hold the current zone before it is cleared. This shows that the settings have
    // reached the form, and it fixes the starting value the change is measured from.
    wait_until(app, "document.querySelector(\"input[aria-label='IANA 时区']\")?.value === "
                    "'Asia/Shanghai'");
    e2e::clear_field(app, zone);
    type_text(app, zone, "Europe/Berlin");
    click(app, button("预览时区影响"));
    wait_until(app, enabled(button("确认工作空间时区")) + " || !" + kNoAlert);
    click(app, button("确认工作空间时区"));
    wait_until(app, "(document.querySelector('.workspace-zone')?.textContent === 'Europe/Berlin' && "
                    "document.querySelector('.workspace-description')?.textContent === "
                    "'聚焦重要的事，让每一步更清晰。') || !" + kNoAlert);
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not
    // the test that called it.
    ASSERT_EQ(app.execute("return document.querySelector('[role=alert]')?.textContent ?? null;"),
              nullptr);
}

void add_label(AppSession& app) {
    click(app, "//select[@aria-label='编辑标签']/option[normalize-space()='新建标签']");
    type_text(app, "//input[@aria-label='标签名称']", "工作");
    click(app, button("保存标签"));
    wait_until(app, options_of("编辑标签") + ".includes('工作') || !" + kNoAlert);
    // The whole list is compared, so the new label must follow the entry for creating one and no
    // other label may exist. Two plain strings in braces make a JSON array.
    ASSERT_EQ(app.execute("return " + options_of("编辑标签") + ";"), json({"新建标签", "工作"}));

    click(app, tab("全部任务"));
    const std::string add = "//section[@aria-label='全部任务']" + button("添加任务");
    wait_until(app, enabled(add));
    click(app, add);
    click(app, "//dialog[@aria-label='任务属性']" + button("更多选项"));
    wait_until(app, "[...document.querySelectorAll(\"dialog[aria-label='任务属性'] .work-labels "
                    "label\")].some((el) => el.textContent === '工作' && "
                    "el.querySelector('input[type=checkbox]'))");
    // The editor was opened only to look at its label boxes, so it is closed with nothing filled
    // in, and the wait makes sure the dialog is gone before the next helper clicks a tab.
    click(app, "//dialog[@aria-label='任务属性']//button[@class='work-editor-close']");
    wait_until(app, "!document.querySelector(\"dialog[aria-label='任务属性']\")");
}

// A capture clarified into a new project "搬家" with one task, sent as a client outside the
// screens would send it.
void make_project(AppSession& app) {
    const json capture = app.invoke(
        "content_command",
        {{"command",
          {{"operationId", "4f3e1c52-7d1a-4b55-9a0e-3c1d2e4f5a61"},
           {"occurredAt", "2026-01-06T02:00:00.000Z"},
           {"action",
            {{"type", "capture"}, {"id", "a1b2c3d4-0000-4000-8000-000000000001"}, {"rawText", "搬家的事"}}}}}});
    // A pair inside double braces makes a JSON object, so the expected answer is {"ok": null}.
    ASSERT_EQ(capture, json({{"ok", nullptr}})) << capture.dump();
    // The second command has its own operation id but repeats the capture's id, and expects
    // version 0, the capture not having been changed since the command above. The extra braces
    // around the output make an array of one object. With projectId null, the project comes from
    // newProject.
    const json resolve = app.invoke(
        "content_command",
        {{"command",
          {{"operationId", "4f3e1c52-7d1a-4b55-9a0e-3c1d2e4f5a62"},
           {"occurredAt", "2026-01-06T02:01:00.000Z"},
           {"action",
            {{"type", "resolve"},
             {"captureId", "a1b2c3d4-0000-4000-8000-000000000001"},
             {"expectedVersion", 0},
             {"outputs",
              {{{"id", "a1b2c3d4-0000-4000-8000-000000000003"}, {"kind", "task"}, {"title", "打包"}, {"body", ""}}}},
             {"projectId", nullptr},
             {"newProject", {{"id", "a1b2c3d4-0000-4000-8000-000000000002"}, {"name", "搬家"}}}}}}}});
    ASSERT_EQ(resolve, json({{"ok", nullptr}})) << resolve.dump();
}

void pause_project(AppSession& app) {
    click(app, tab("项目与分区"));
    e2e::choose_in_picker(app, "", "选择项目", "搬家");
    wait_until(app, "document.querySelector('.work-project h3')?.textContent === '搬家 · 活跃'");
    click(app, "//select[@aria-label='项目状态']/option[normalize-space()='暂停']");
    click(app, button("预览项目变更"));
    // The change is made in two steps, and the exact preview text is awaited first, so the
    // confirmation is clicked only for the intended status.
    wait_until(app, "document.querySelector(\"dialog[aria-label='确认项目变更'] "
                    ".work-impact\")?.textContent === "
                    "'项目 → 暂停。暂停保留安排与真实期限；重开将按所选项取消归档。'");
    click(app, "//dialog[@aria-label='确认项目变更']" + button("确认执行"));
    wait_until(app, "document.querySelector('.work-project h3')?.textContent === '搬家 · 暂停' || !" +
                        kNoAlert);
    ASSERT_EQ(app.execute("return document.querySelector('[role=alert]')?.textContent ?? null;"),
              nullptr);
}

// The inbox reports failures in an element of its own class, so these waits look for that instead
// of kNoAlert. The button's label tells the state: 完成任务 while the task is open, 撤销完成 inside the
// finished row.
void complete_from_inbox(AppSession& app) {
    click(app, kInboxButton);
    wait_until(app, "!!document.querySelector(\"input[aria-label='添加到收件箱']\")");
    type_text(app, "//input[@aria-label='添加到收件箱']", std::string("读书") + e2e::kEnter);
    const std::string complete = "//button[@aria-label='完成任务：读书']";
    wait_until(app, enabled(complete));
    click(app, complete);
    const std::string reopen = "//li[@class='inbox-done']//button[@aria-label='撤销完成：读书']";
    wait_until(app, enabled(reopen) + " || !!document.querySelector('.inbox-status-error')");
    ASSERT_EQ(app.execute("return document.querySelector('.inbox-status-error')?.textContent ?? null;"),
              nullptr);
    click(app, reopen);
    wait_until(app, enabled(complete) + " || !!document.querySelector('.inbox-status-error')");
    ASSERT_EQ(app.execute("return document.querySelector('.inbox-status-error')?.textContent ?? null;"),
              nullptr);
}

// The order matters. change_zone needs the tab opened here, and add_label starts on that same tab
// before moving to another. pause_project needs the project from make_project, while
// complete_from_inbox finds its own way through the main navigation.
TEST(SettingsTabs, ZoneLabelProjectAndInboxCompletion) {
    AppSession app;
    wait_until(app, enabled(kTodayButton));
    click(app, kTodayButton);
    wait_until(app, "!!document.querySelector(\"[role=tab][aria-selected=true]\")");
    click(app, tab("时区与标签"));
    change_zone(app);
    add_label(app);
    make_project(app);
    pause_project(app);
    complete_from_inbox(app);
    app.close_program();

    const auto database = app.home().app_data_directory() / "tavrin.db";
    // Columns are joined by "|" and each row ends with a newline, so an exact match also proves
    // there is a single row. One zone change leaves version 1, while the label, saved once, is
    // still at 0.
    EXPECT_EQ(sqlite(database, "SELECT time_zone, version FROM workspace_settings;"), "Europe/Berlin|1\n");
    EXPECT_EQ(sqlite(database, "SELECT name, version FROM labels;"), "工作|0\n");
    EXPECT_EQ(sqlite(database, "SELECT status FROM projects WHERE name = '搬家';"), "paused\n");
    EXPECT_EQ(sqlite(database, "SELECT status FROM tasks WHERE title = '读书';"), "todo\n");
}

}  // namespace
