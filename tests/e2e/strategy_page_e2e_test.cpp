// The page "策略与专注" in the real program: a new strategy is saved and listed, edited a second
// time before any sync service has seen it, still listed after a restart, and stored as a note
// record whose mirror row waits for its first upload; a strategy with a blank title and body is
// refused before it is sent, and the form closes with "取消".
#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::clear_field;
using e2e::click;
using e2e::json;
using e2e::open_tab;
using e2e::open_workspace_view;
using e2e::shows;
using e2e::sqlite;
using e2e::type_text;
using e2e::wait_until;

const std::string kPanel = "//section[@aria-label='策略决策与专注']";
const std::string kCard = kPanel + "//article[h4='周计划']";
const std::string kError = "(document.querySelector('.entity-error')?.textContent ?? '')";

void open_page(AppSession& app) {
    open_workspace_view(app);
    open_tab(app, "策略与专注");
    wait_until(app, "!!document.evaluate(" + json(kPanel + "//button[normalize-space()='新建策略']").dump() +
                        ", document, null, 9, null).singleNodeValue");
}

// Saves the open form, waits until the list shows `body` on the card or an error shows, and
// answers the error line's text.
std::string save_and_wait(AppSession& app, const std::string& body) {
    click(app, kPanel + "//button[normalize-space()='保存内容']");
    wait_until(app, shows(kCard + "/p[@class='entity-body']", body) + " || " + kError + " !== ''");
    return app.execute("return " + kError + ";").get<std::string>();
}

TEST(StrategyPage, ANewStrategyIsSavedEditedAgainAndKeptAsANoteRecord) {
    AppSession app;
    open_page(app);
    click(app, kPanel + "//button[normalize-space()='新建策略']");
    type_text(app, kPanel + "//input[@aria-label='标题']", "周计划");
    ASSERT_EQ(save_and_wait(app, "问题：\n\n指导方针：\n\n一致行动：\n\n明确不做：\n\n调整或停止条件："), "");

    click(app, kCard + "/button[normalize-space()='编辑 周计划']");
    const std::string body = kPanel + "//textarea[@aria-label='正文']";
    clear_field(app, body);
    type_text(app, body, "只做一件事");
    ASSERT_EQ(save_and_wait(app, "只做一件事"), "");

    app.restart();
    open_page(app);
    wait_until(app, shows(kCard + "/p[@class='entity-body']", "只做一件事"));
    app.close_program();

    const auto database = app.home().app_data_directory() / "tavrin.db";
    EXPECT_EQ(sqlite(database, "SELECT record_type, body FROM records;"), "note|只做一件事\n");
    EXPECT_EQ(sqlite(database, "SELECT version FROM lan_entities WHERE kind = 'strategy';"), "0\n");
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM lan_entity_history;"), "2\n");
}

TEST(StrategyPage, ABlankStrategyIsRefusedBeforeSendingAndTheFormStillCancels) {
    AppSession app;
    open_page(app);
    click(app, kPanel + "//button[normalize-space()='新建策略']");
    type_text(app, kPanel + "//input[@aria-label='标题']", "   ");
    clear_field(app, kPanel + "//textarea[@aria-label='正文']");
    click(app, kPanel + "//button[normalize-space()='保存内容']");
    wait_until(app, kError + " === '请填写标题或正文'");

    click(app, kPanel + "//button[normalize-space()='取消']");
    wait_until(app, "!document.querySelector('.entity-form')");
    app.close_program();

    const auto database = app.home().app_data_directory() / "tavrin.db";
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM records;"), "0\n");
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM lan_entity_history;"), "0\n");
}

}  // namespace
