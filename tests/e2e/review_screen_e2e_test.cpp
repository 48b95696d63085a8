// The review tab in the real program: a fresh workspace has no project to remind of, and a new
// weekly review saved from the editor is listed by its period and kept as a review record whose
// body starts with the period and the first section.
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

const std::string kScreen = "//section[@aria-label='项目检查与周回顾']";
const std::string kEditor = kScreen + "//form[@aria-label='周回顾编辑器']";

TEST(ReviewScreen, ANewWeeklyReviewIsSavedListedAndKeptAsAReviewRecord) {
    AppSession app;
    open_workspace_view(app);
    open_tab(app, "项目回顾");
    wait_until(app, shows(kScreen + "//section[@aria-label='项目检查']/p[2]",
                          "当前没有需要提醒的活跃项目。"));

    const std::string today = day_after(app, 0);
    click(app, kScreen + "//button[normalize-space()='新建周回顾']");
    wait_until(app, shows(kEditor + "//legend", "新建周回顾"));
    type_text(app, kEditor + "//textarea[@aria-label='推进成果']", "完成搬家清单");
    click(app, kEditor + "//button[normalize-space()='保存周回顾']");
    const std::string title = "周回顾 " + today + " — " + today;
    wait_until(app, "!!document.evaluate(" +
                        json(kScreen + "//li/button[normalize-space()='" + title + "']").dump() +
                        ", document, null, 9, null).singleNodeValue" +
                        " || !!document.querySelector('.review-screen [role=alert]')");
    ASSERT_EQ(app.execute("return document.querySelector('.review-screen [role=alert]')"
                          "?.textContent ?? null;"),
              nullptr);
    EXPECT_EQ(app.execute("return !!document.querySelector('.review-editor');"), false);
    app.close_program();

    const std::string start = "期间：" + today + " — " + today + "\n\n推进成果\n完成搬家清单";
    EXPECT_EQ(sqlite(app.home().app_data_directory() / "tavrin.db",
                     "SELECT record_type, substr(body, 1, length('" + start + "')) = '" + start +
                         "' FROM records;"),
              "review|1\n");
}

}  // namespace
