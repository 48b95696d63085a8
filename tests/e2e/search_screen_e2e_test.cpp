// The search tab in the real program: a task captured on 杂事 is found by its text and opened in
// the task editor overlay, whose related-records panel lists a record linked to it after the
// sync event; the fresh search and the five smart views each run against the real core.
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::type_text;
using e2e::wait_until;

const std::string kTodayButton = "//nav[@aria-label='主导航']//button[normalize-space()='今日']";
const std::string kScreen = "//section[@aria-label='搜索与筛选']";
const std::string kOverlayEditor = "//div[@class='work-overlay']//dialog[@aria-label='任务属性']";

// A script expression: the element at `xpath` exists.
std::string exists(const std::string& xpath) {
    return "!!document.evaluate(" + json(xpath).dump() +
           ", document, null, 9, null).singleNodeValue";
}

// A script expression: the search screen shows the result count `text` and no alert.
std::string counted(const std::string& text) {
    return "[...document.querySelectorAll('.search-count')].some((el) => el.textContent === " +
           json(text).dump() + ")";
}

const std::string kNoAlert = "!document.querySelector('.search-screen [role=alert]')";

TEST(SearchScreen, ATaskIsFoundOpenedAndShowsTheRecordLinkedToIt) {
    AppSession app;
    wait_until(app,
               "document.evaluate(\"//nav//button[normalize-space()='杂事']\", document, "
               "null, 9, null).singleNodeValue?.disabled === false");
    click(app, "//nav//button[normalize-space()='杂事']");
    wait_until(app, "!!document.querySelector(\".todos-screen input[aria-label='添加任务']\")");
    type_text(app, "//section[@aria-label='杂事']//input[@aria-label='添加任务']",
              std::string("写周报") + e2e::kEnter);
    wait_until(app, "document.querySelector('.todo-row .todo-title')?.textContent === '写周报'");

    click(app, kTodayButton);
    const std::string tab =
        "//nav[@aria-label='工作空间视图']//button[normalize-space()='搜索与筛选']";
    wait_until(app, exists(tab));
    app.execute(
        "document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"
        ".scrollIntoView({block: 'center'}); return true;",
        json::array({tab}));
    click(app, tab);
    wait_until(app, exists(kScreen + "//button[normalize-space()='新搜索']"));

    // Each shortcut loads its query (a task search for the smart views) and runs it: the form
    // is busy from the click until the answer arrives.
    for (const std::string name :
         {"新搜索", "未安排独立任务", "集中推进", "零碎处理", "等待跟进", "本周期限"}) {
        click(app, kScreen + "//button[normalize-space()='" + name + "']");
        const std::string type = name == "新搜索" ? "all" : "task";
        wait_until(app, "(document.querySelector(\"select[aria-label='类型']\")?.value === '" +
                            type + "' && !!document.querySelector('.search-count') && " +
                            "document.querySelector('.search-form button[type=submit]')"
                            "?.disabled === false) || !" +
                            kNoAlert);
        ASSERT_EQ(app.execute("return document.querySelector('.search-screen [role=alert]')"
                              "?.textContent ?? null;"),
                  nullptr)
            << name;
    }

    // A fresh search again, since the last smart view's conditions still fill the form.
    click(app, kScreen + "//button[normalize-space()='新搜索']");
    wait_until(app,
               "document.querySelector(\"select[aria-label='类型']\")?.value === 'all' && "
               "document.querySelector('.search-form button[type=submit]')?.disabled === false");
    type_text(app, kScreen + "//input[@aria-label='搜索文字']", std::string("周报") + e2e::kEnter);
    wait_until(
        app, counted("找到 1 项结果") + " && " +
                 exists(kScreen + "//li[@class='search-row']/button[normalize-space()='写周报']"));
    click(app, kScreen + "//li[@class='search-row']/button[normalize-space()='写周报']");
    wait_until(app,
               "document.querySelector(\".work-overlay dialog[aria-label='任务属性'] "
               "h2\")?.textContent === '任务详情'");
    wait_until(
        app, exists(kOverlayEditor +
                    "//section[@class='related-records']//p[normalize-space()='暂无关联记录。']"));

    const json content = app.invoke("content_snapshot");
    ASSERT_TRUE(content.contains("ok")) << content.dump();
    std::string task_id;
    for (const json& task : content["ok"]["tasks"])
        if (task["title"] == "写周报") task_id = task["id"].get<std::string>();
    ASSERT_FALSE(task_id.empty());
    const json saved = app.invoke(
        "content_command",
        {{"command",
          {{"operationId", "6a1f0c52-3b7e-4c1a-9d55-0b8e4f2a7c10"},
           {"occurredAt", "2026-01-05T08:00:00Z"},
           {"action",
            {{"type", "record"},
             {"id", "1c3e5a70-9b2d-4f6e-8a14-c7d9e0f1a2b3"},
             {"expectedVersion", nullptr},
             {"title", "会议纪要"},
             {"body", "周一例会"},
             {"recordType", "note"},
             {"links", json::array({{{"targetType", "task"}, {"targetId", task_id}}})}}}}}});
    ASSERT_TRUE(saved.contains("ok")) << saved.dump();
    app.execute("window.dispatchEvent(new CustomEvent('tavrin-lan-sync')); return true;");
    wait_until(app, exists(kOverlayEditor +
                           "//section[@class='related-records']//strong[text()='会议纪要']"));
    app.close_program();
}

}  // namespace
