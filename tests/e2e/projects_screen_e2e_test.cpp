// The projects view in the real program: a person creates a project from the sidebar, finds it
// again after a restart, works its board (a completion, a drag onto "阻塞" with a reason, a task
// renamed in its panel) and renames the project in the project form.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::json;

using e2e::clear_field;
using e2e::click;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

const std::string kNewProject = "//nav[@aria-label='项目导航']//button[@aria-label='新建项目']";

std::string sidebar_item(const std::string& name) {
    return "//nav[@aria-label='项目导航']//button[.//span[@class='project-name' and text()='" +
           name + "']]";
}

std::string card(const std::string& task_id) {
    return "//li[contains(@class,'board-card') and @data-task-id='" + task_id + "']";
}

// Waits until the element at `xpath` exists and is enabled, then clicks it.
void click_when_enabled(AppSession& app, const std::string& xpath) {
    wait_until(app, "document.evaluate(\"" + xpath +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, xpath);
}

// The rows of `sql` as soon as they are `expected`, or as they stand once `timeout` has passed.
std::string rows_once_equal(const std::filesystem::path& db, const std::string& sql,
                            const std::string& expected,
                            std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::string rows = sqlite(db, sql);
        if (rows == expected || std::chrono::steady_clock::now() >= deadline) return rows;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The card titles of one board column, as a JSON array text.
std::string column_titles(const std::string& column) {
    return "JSON.stringify([...document.querySelectorAll(\".board-column[aria-label='" + column +
           "'] .board-card-title\")].map((el) => el.textContent))";
}

std::string header_line() {
    return "document.querySelector('.project-header .progress-text')?.textContent";
}

const char* const kTaskIds[] = {"6f1c2a52-8f0e-4c3e-9d0c-1a2b3c4d5e01",
                                "6f1c2a52-8f0e-4c3e-9d0c-1a2b3c4d5e02",
                                "6f1c2a52-8f0e-4c3e-9d0c-1a2b3c4d5e03"};

TEST(ProjectsScreen, APersonCreatesAProjectWorksItsBoardAndRenamesIt) {
    AppSession app;
    // The personal list the window opens on stores the workspace zone on its first read; a
    // person sees that list before reaching for the sidebar (a click before the read has begun
    // leaves the list before it reads).
    const auto db = app.home().app_data_directory() / "tavrin.db";
    ASSERT_EQ(rows_once_equal(db, "SELECT kind FROM sync_outbox;", "productivity\n"),
              "productivity\n");
    click_when_enabled(app, kNewProject);
    wait_until(app, "!!document.querySelector(\"dialog[aria-label='新建项目']\")");
    type_text(app, "//dialog//input[@name='name']", "搬家");
    click(app, "//dialog//button[normalize-space()='创建项目']");
    wait_until(app,
               "!document.querySelector('dialog') && "
               "document.querySelector('.project-header h1')?.textContent === '搬家'");
    EXPECT_EQ(app.execute("return document.querySelector('.project-header .project-badge');"),
              nullptr);
    wait_until(app,
               "document.querySelector('.project-overview')?.textContent.trim() === '项目 1' && "
               "!!document.evaluate(\"" +
                   sidebar_item("搬家") + "\", document, null, 9, null).singleNodeValue");

    EXPECT_EQ(sqlite(db, "SELECT name, priority FROM projects;"), "搬家|1\n");
    EXPECT_EQ(sqlite(db, "SELECT kind FROM sync_outbox ORDER BY kind;"),
              "productivity\nsave_project\n");

    app.restart();
    click_when_enabled(app, sidebar_item("搬家"));
    wait_until(app, "document.querySelector('.project-header h1')?.textContent === '搬家'");

    // No screen adds project tasks: the page asks the core directly, then a window focus
    // makes the view read again.
    const json listed = app.invoke("list_projects");
    ASSERT_TRUE(listed.contains("ok")) << listed.dump();
    const std::string project_id = listed["ok"][0]["id"].get<std::string>();
    json tasks = json::array();
    const char* const titles[] = {"打包", "搬运", "退租"};
    for (int i = 0; i < 3; ++i) tasks.push_back({{"taskId", kTaskIds[i]}, {"title", titles[i]}});
    const json added =
        app.invoke("add_project_tasks", {{"command",
                                          {{"operationId", "6f1c2a52-8f0e-4c3e-9d0c-1a2b3c4d5eaa"},
                                           {"projectId", project_id},
                                           {"tasks", tasks},
                                           {"occurredAt", "2026-01-05T02:00:00.000Z"}}}});
    ASSERT_EQ(added, json({{"ok", nullptr}}));
    app.execute("window.dispatchEvent(new Event('focus')); return 1;");
    wait_until(app, column_titles("待办") + " === '[\"打包\",\"搬运\",\"退租\"]'");
    wait_until(app, header_line() + " === '0 / 3 已完成 · 0%'");

    click_when_enabled(app, card(kTaskIds[0]) + "//button[@aria-label='标为完成']");
    wait_until(app, column_titles("已完成") + " === '[\"打包\"]'");
    wait_until(app, header_line() + " === '1 / 3 已完成 · 33%'");
    const std::string status_payload =
        sqlite(db, "SELECT payload FROM sync_outbox WHERE kind='project_workspace';");
    EXPECT_EQ(status_payload.rfind("{\"operationId\":", 0), 0u) << status_payload;
    EXPECT_NE(status_payload.find("\"kind\":\"status\""), std::string::npos) << status_payload;

    // A drag as the page sees it: dragstart, dragover and drop over one DataTransfer.
    wait_until(app, "document.querySelector(\".board-card[data-task-id='" +
                        std::string(kTaskIds[1]) + "']\")?.draggable === true");
    app.execute(R"(
        const [taskId] = arguments;
        const card = document.querySelector(`.board-card[data-task-id='${taskId}']`);
        const column = document.querySelector(".board-column[aria-label='阻塞']");
        const transfer = new DataTransfer();
        const fire = (target, type) => target.dispatchEvent(
            new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
        fire(card, 'dragstart');
        fire(column, 'dragover');
        fire(column, 'drop');
        return 1;)",
                json::array({kTaskIds[1]}));
    wait_until(app, "!!document.querySelector(\"form[aria-label='阻塞原因']\")");
    type_text(app, "//form[@aria-label='阻塞原因']//input", "等材料");
    click(app, "//form[@aria-label='阻塞原因']//button[normalize-space()='保存']");
    wait_until(app, column_titles("阻塞") + " === '[\"搬运\"]'");
    wait_until(app, "document.querySelector(\".board-card[data-task-id='" +
                        std::string(kTaskIds[1]) + "'] .board-reason\")?.textContent === '等材料'");

    // The third card's title opens its panel; a new title saves itself and the board follows.
    click(app, card(kTaskIds[2]) + "//button[contains(@class,'board-card-title')]");
    wait_until(app,
               "!!document.querySelector(\"aside[aria-label='项目任务详情'] "
               "textarea[aria-label='任务标题']\")?.value");
    const std::string title_field =
        "//aside[@aria-label='项目任务详情']//textarea[@aria-label='任务标题']";
    wait_until(app, "document.evaluate(\"" + title_field +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    clear_field(app, title_field);
    type_text(app, title_field, "退租2");
    wait_until(app, column_titles("待办") + " === '[\"退租2\"]'");
    click(app, "//aside[@aria-label='项目任务详情']//button[@aria-label='关闭任务详情']");
    wait_until(app, "!document.querySelector(\"aside[aria-label='项目任务详情']\")");

    click_when_enabled(app, "//button[@aria-label='项目设置']");
    wait_until(app, "!!document.querySelector(\"dialog[aria-label='编辑项目']\")");
    clear_field(app, "//dialog//input[@name='name']");
    type_text(app, "//dialog//input[@name='name']", "搬新家");
    click(app, "//dialog//button[normalize-space()='保存项目']");
    wait_until(app,
               "!document.querySelector('dialog') && "
               "document.querySelector('.project-header h1')?.textContent === '搬新家'");
    wait_until(app, "!!document.evaluate(\"" + sidebar_item("搬新家") +
                        "\", document, null, 9, null).singleNodeValue");
    app.close_program();

    EXPECT_EQ(sqlite(db, "SELECT name, priority, version FROM projects;"), "搬新家|1|1\n");
    EXPECT_EQ(sqlite(db, "SELECT kind, count(*) FROM sync_outbox GROUP BY kind ORDER BY kind;"),
              "add_project_tasks|1\nproductivity|1\nproject_workspace|2\nsave_project|2\n"
              "save_task_details|1\n");
    EXPECT_EQ(sqlite(db, "SELECT title, status FROM tasks ORDER BY title;"),
              "打包|completed\n搬运|blocked\n退租2|todo\n");
    EXPECT_EQ(sqlite(db, "SELECT status_reason FROM tasks WHERE title='搬运';"), "等材料\n");
}

}  // namespace
