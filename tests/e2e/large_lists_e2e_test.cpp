// Lists that grow with the workspace, in the real program: on the drivers' workspace of 10,000
// tasks the personal list "杂事" shows its first row, a typed key shows in "添加任务" and Enter
// adds the row, every screen holds at most 5,000 elements, and the down arrow walks from the
// first row to the last. On a small workspace the Tab order through the rows is the plain
// one, unfinished tasks come before finished ones, and the rows wear the day list's look.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/large_workspace.h"
#include "e2e/page_actions.h"

namespace {

using namespace std::chrono_literals;
using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::kEnter;
using e2e::type_text;
using e2e::wait_until;

// The suite set-up and the LargeLists tests pass this same count, so they ask for the same
// workspace. It is a lower bound on the listed rows, not their exact number.
constexpr int kTasks = 10000;
// Inclusive: the checks use EXPECT_LE, so a page of exactly 5,000 elements passes.
constexpr int kMostElements = 5000;
const std::string kTodosButton = "//nav[@aria-label='主导航']//button[normalize-space()='杂事']";
const std::string kInboxButton = "//nav[@aria-label='主导航']//button[normalize-space()='收件箱']";
const std::string kTodosCapture = "//section[@aria-label='杂事']//input[@aria-label='添加任务']";
const std::string kDayCapture = "//section[@aria-label='日程']//input[@aria-label='添加任务']";
// WebDriver names special keys by private-use code points, sent as UTF-8. The bytes EE 80 95 carry
// the bits E, 00 and 15, which gives U+E015.
const char* kArrowDown = "\xee\x80\x95";  // U+E015
const char* kTab = "\xee\x80\x84";        // U+E004

// Counts at this instant without waiting, so call it after a wait has shown that the page reached
// the state to measure.
int elements(AppSession& app) {
    return app.execute("return document.getElementsByTagName('*').length;").get<int>();
}

void click_when_enabled(AppSession& app, const std::string& xpath) {
    // A missing button gives undefined, which is not === false, so the wait covers both a button
    // not yet rendered and one still disabled. dump() turns the XPath into a quoted script string,
    // so quotes inside it need no escaping by hand.
    wait_until(app,
               "document.evaluate(" + json(xpath).dump() +
                   ", document, null, 9, null).singleNodeValue?.disabled === false",
               60s);
    click(app, xpath);
}

// Presses `key` `times` times through the driver's key actions, in requests of a few hundred.
// With `again_on_failure`, a request the driver gives up on (it may, while a busy page takes
// the keys) is sent once more: for a walk to the last row, where more presses change nothing,
// at least `times` presses count.
void press(AppSession& app, const std::string& key, int times, bool again_on_failure = false) {
    // The header has no increment because `done` advances after an accepted request. 450 presses
    // go out as 200, 200 and 50; zero presses, as for a walk down a one-row list, send nothing.
    for (int done = 0; done < times;) {
        const int now = std::min(200, times - done);
        json actions = json::array();
        // Each press is a down and an up, so a batch leaves no key held for the next one.
        for (int k = 0; k < now; ++k) {
            actions.push_back({{"type", "keyDown"}, {"value", key}});
            actions.push_back({{"type", "keyUp"}, {"value", key}});
        }
        const json body = {
            {"actions", json::array({{{"type", "key"}, {"id", "keys"}, {"actions", actions}}})}};
        json answer = app.request("POST", "/session/" + app.session_id() + "/actions", body);
        // A successful actions command answers with a null value and an error with an object, so
        // non-null means failure. The keys of the failed request may have arrived in part, which
        // is why the resend is left to callers that can bear extra presses.
        if (!answer["value"].is_null() && again_on_failure) {
            std::this_thread::sleep_for(1s);
            answer = app.request("POST", "/session/" + app.session_id() + "/actions", body);
        }
        // Reached with a failure either when no resend was allowed or when the resend failed too;
        // the exception then ends the test.
        if (!answer["value"].is_null()) throw std::runtime_error("actions: " + answer.dump());
        done += now;
    }
}

// Scrolls the screen down a viewport at a time until a row titled `title` is in the page;
// answers whether one was, and the most elements seen on the way.
json scroll_to_row(AppSession& app, const std::string& title) {
    // `finish` is the callback that comes after the one passed argument. The count is taken before
    // the title check, so the screen holding the row is measured too. The one-pixel slack accepts
    // fractional scroll positions: with a height of 10,000 and a viewport of 800, the walk ends
    // from 9,199 on. The frame plus timeout between steps gives the page time to render rows for
    // the new position.
    return app.execute_async(
        "const [title, finish] = arguments;"
        "const main = document.querySelector('main.workspace');"
        "let most = 0; main.scrollTop = 0;"
        "const found = () => [...document.querySelectorAll('.todo-row .todo-title')]"
        "  .some((b) => b.textContent === title);"
        "const step = () => {"
        "  most = Math.max(most, document.getElementsByTagName('*').length);"
        "  if (found()) return finish({found: true, most});"
        "  if (main.scrollTop + main.clientHeight >= main.scrollHeight - 1) return finish({found: false, most});"
        "  main.scrollTop += main.clientHeight;"
        "  requestAnimationFrame(() => setTimeout(step, 0));"
        "};"
        "step();",
        json::array({title}));
}

class LargeLists : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { (void)e2e::large_workspace_file(kTasks); }
};

TEST_F(LargeLists, TodosShowsItsFirstRowTakesAKeyAndAddsARowOnTenThousandTasks) {
    // The workspace goes into the home through the session's `prepare` argument, so it is in place
    // before the program starts.
    AppSession app(e2e::workspace_home(e2e::large_workspace_file(kTasks)));
    wait_until(app, "!!document.querySelector('.todos-list .todo-row')", 120s);
    // The total comes from the list's data attribute because the rows in the page cannot give it:
    // over 10,000 rows are listed while the document holds at most 5,000 elements.
    const int listed = app.execute("return Number(document.querySelector('.todos-list').dataset.rows);")
                           .get<int>();
    EXPECT_GT(listed, kTasks);  // the planned tasks, those planned ahead and the cancelled ones
    EXPECT_LE(e2e::settled_element_count(app), kMostElements);

    // The character and Enter are sent separately, so the wait between them proves that the key
    // shows in the field before the field is submitted.
    type_text(app, kTodosCapture, "写");
    wait_until(app, "document.querySelector(\"input[aria-label='添加任务']\").value === '写'");
    type_text(app, kTodosCapture, kEnter);
    wait_until(app,
               "document.querySelector(\"input[aria-label='添加任务']\").value === '' && "
               "Number(document.querySelector('.todos-list').dataset.rows) === " +
                   std::to_string(listed + 1),
               60s);
    // The new row may lie outside the part of the list that is rendered, so it is looked for by
    // scrolling from the top.
    const json seen = scroll_to_row(app, "写");
    EXPECT_EQ(seen["found"], true);
    EXPECT_LE(seen["most"].get<int>(), kMostElements);
}

TEST_F(LargeLists, EveryScreenHoldsAtMostFiveThousandElements) {
    AppSession app(e2e::workspace_home(e2e::large_workspace_file(kTasks)));
    wait_until(app, "!!document.querySelector('.todos-list .todo-row')", 120s);
    EXPECT_LE(e2e::settled_element_count(app), kMostElements) << "杂事";

    click_when_enabled(app, "//nav[@aria-label='主导航']//button[normalize-space()='今日']");
    wait_until(app, "document.querySelector('.workspace-zone')?.textContent === 'UTC'", 120s);
    EXPECT_LE(e2e::settled_element_count(app), kMostElements) << "今日";
    click(app, "//div[@aria-label='时间']//button[normalize-space()='近期']");
    wait_until(app, "!!document.querySelector('.work-upcoming .work-row')", 60s);
    EXPECT_LE(e2e::settled_element_count(app), kMostElements) << "近期";
    for (const char* tab : {"全部任务", "重复任务", "习惯", "搜索与筛选", "项目回顾", "回收站"}) {
        e2e::open_tab(app, tab);
        // Converted to std::string because comparing two char pointers would compare addresses,
        // not text.
        if (std::string(tab) == "全部任务")
            wait_until(app, "!!document.querySelector('.work-all .work-row')", 60s);
        EXPECT_LE(e2e::settled_element_count(app), kMostElements) << tab;
    }
    click_when_enabled(app, kInboxButton);
    wait_until(app, "!!document.querySelector(\"section[aria-label='收件箱']\")", 60s);
    EXPECT_LE(e2e::settled_element_count(app), kMostElements) << "收件箱";
}

TEST_F(LargeLists, TheDownArrowWalksFromTheFirstRowToTheLast) {
    AppSession app(e2e::workspace_home(e2e::large_workspace_file(kTasks)));
    wait_until(app, "!!document.querySelector('.todos-list .todo-row')", 120s);
    const int listed = app.execute("return Number(document.querySelector('.todos-list').dataset.rows);")
                           .get<int>();
    app.execute("document.querySelector('.todos-list .todo-title').focus(); return true;");
    // From the first row, n rows need n - 1 presses. A resent batch may overshoot, which does no
    // harm because the arrow stays put on the last row, as the end of this test checks.
    press(app, kArrowDown, listed - 1, /*again_on_failure=*/true);
    // Being the last child proves only that the row is the last one rendered. The zero bottom
    // padding adds that no space is kept below it for further rows.
    wait_until(app,
               "(() => { const list = document.querySelector('.todos-list');"
               " const row = document.activeElement?.closest('.todo-row');"
               " return !!row && row === list.lastElementChild && list.style.paddingBottom === '0px'"
               " && document.activeElement.classList.contains('todo-title'); })()",
               30s);
    EXPECT_LE(elements(app), kMostElements);
    // One more press stays on the last row.
    press(app, kArrowDown, 1);
    EXPECT_EQ(app.execute("return document.activeElement.closest('.todo-row') === "
                          "document.querySelector('.todos-list').lastElementChild;"),
              true);
}

// The focused control, as "tag:label or text".
std::string focused(AppSession& app) {
    // The aria-label wins over the text, and tagName is lowered because HTML reports it in
    // capitals. With nothing focused the active element is the body, so the answer starts with
    // "body:".
    return app
        .execute("const el = document.activeElement;"
                 "return el.tagName.toLowerCase() + ':' + (el.getAttribute('aria-label') ?? "
                 "el.textContent.trim());")
        .get<std::string>();
}

// `listed` is the row count expected after this addition, so callers increment before the call.
// While no list exists the count is NaN and matches nothing. Waiting for the empty field keeps the
// next title from joining this one.
void capture(AppSession& app, const std::string& title, int listed) {
    type_text(app, kTodosCapture, title + kEnter);
    wait_until(app, "Number(document.querySelector('.todos-list')?.dataset.rows) === " +
                        std::to_string(listed) +
                        " && document.querySelector(\"input[aria-label='添加任务']\").value === ''");
}

TEST(SmallLists, TabMovesThroughEachRowsTitleStatusAndDeleteInListOrder) {
    AppSession app;
    click_when_enabled(app, kTodosButton);
    int listed = 0;
    for (const char* title : {"一", "二", "三"}) capture(app, title, ++listed);
    // Starting in the capture field makes the first Tab land on the first row's title.
    app.execute("document.querySelector(\"input[aria-label='添加任务']\").focus(); return true;");
    std::vector<std::string> order;
    // Three rows with three stops each make nine presses.
    for (int k = 0; k < 9; ++k) {
        press(app, kTab, 1);
        order.push_back(focused(app));
    }
    const std::vector<std::string> expected = {
        "button:一", "select:状态", "button:删除", "button:二", "select:状态",
        "button:删除", "button:三", "select:状态", "button:删除"};
    EXPECT_EQ(order, expected);
}

// The computed look of the first row of `list`: the row's box and font, its status toggle and
// its title button, as one JSON object.
json row_look(AppSession& app, const std::string& row, const std::string& title) {
    // Computed styles are compared, so two lists styled by different rules still match when the
    // result is the same. The first match of `row` is used, and it must hold a .day-toggle and a
    // match of `title`, or the script fails.
    return app.execute(
        "const [rowSelector, titleSelector] = arguments;"
        "const row = document.querySelector(rowSelector);"
        "const look = (el, keys) => Object.fromEntries(keys.map((k) => [k, getComputedStyle(el)[k]]));"
        "return {row: look(row, ['paddingTop', 'paddingLeft', 'fontFamily', 'fontSize', 'display',"
        "  'listStyleType', 'borderRadius', 'columnGap']),"
        " toggle: look(row.querySelector('.day-toggle'), ['width', 'height', 'borderRadius',"
        "  'borderTopStyle']),"
        " title: look(row.querySelector(titleSelector), ['fontFamily', 'fontSize',"
        "  'backgroundColor', 'borderTopStyle', 'paddingTop', 'textAlign'])};",
        json::array({row, title}));
}

// Saves a screenshot of the page as PNG where TAVRIN_E2E_SCREENSHOT names, if it does.
void save_screenshot(AppSession& app) {
    const char* target = std::getenv("TAVRIN_E2E_SCREENSHOT");
    if (target == nullptr || *target == '\0') return;
    const std::string encoded =
        app.request("GET", "/session/" + app.session_id() + "/screenshot")["value"].get<std::string>();
    // A character's position in this string is its six-bit base64 value.
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : encoded) {
        const auto at = alphabet.find(c);
        // Skips characters outside the alphabet, such as the closing "=" padding.
        if (at == std::string::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(at);
        count += 6;
        // `count` is the number of bits not yet written. For "TW" the values 19 and 22 give 1238
        // in 12 bits; shifting right by 4 yields 77, the byte "M", and 4 bits stay for the next
        // character. Older bits shift out of the unsigned value harmlessly, and a remainder under
        // 8 bits is dropped at the end.
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    std::ofstream(target, std::ios::binary) << bytes;
}

TEST(SmallLists, TodosListsUnfinishedFirstInTheDayListsRowLook) {
    AppSession app;
    click_when_enabled(app, "//nav[@aria-label='主导航']//button[normalize-space()='今日']");
    wait_until(app, "!!document.evaluate(\"" + kDayCapture + "\", document, null, 9, null).singleNodeValue");
    type_text(app, kDayCapture, std::string("整理书桌") + kEnter);
    wait_until(app, "!!document.querySelector('.day-row .day-row-title')", 30s);
    // Read now, while the day view is open, because the row must be in the page; it is compared
    // with the to-do row at the end.
    const json day = row_look(app, ".day-row", ".day-row-title");

    click_when_enabled(app, kTodosButton);
    // The task added in the day view is listed here as well, so counting starts at 1 and the nine
    // titles below make ten.
    wait_until(app, "Number(document.querySelector('.todos-list')?.dataset.rows) === 1");
    int listed = 1;
    for (const char* title : {"写周报", "回复邮件", "买牛奶", "预约体检", "读完第三章", "修自行车",
                              "交水电费", "准备周会", "给花浇水"})
        capture(app, title, ++listed);
    // The first, third, sixth and eighth of the nine are finished, so unfinished rows lie between
    // them in order of entry and the list has to regroup them.
    for (const char* title : {"写周报", "买牛奶", "修自行车", "准备周会"}) {
        // The row is found by its title, since its position can change as others are finished.
        const std::string row = "//li[contains(@class,'todo-row') and .//button[@class='todo-title' "
                                "and text()='" + std::string(title) + "']]";
        wait_until(app, "document.querySelector('.todo-row .todo-delete')?.disabled === false");
        click(app, row + "//select[@aria-label='状态']/option[text()='已完成']");
        wait_until(app, "document.evaluate(" + json(row + "//span[contains(@class,'todo-status')]").dump() +
                            ", document, null, 9, null).singleNodeValue?.textContent === '已完成'");
    }
    click(app, "//li[contains(@class,'todo-row') and .//button[text()='回复邮件']]//select/option[text()='进行中']");
    wait_until(app, "document.querySelector('.todo-row .todo-delete')?.disabled === false");

    const json statuses =
        app.execute("return [...document.querySelectorAll('.todos-list .todo-row')].map((r) => r.dataset.status);");
    ASSERT_EQ(statuses.size(), 10u);
    bool finished = false;
    // `finished` latches at the first completed or cancelled row, and any unfinished row after
    // that fails. An in-progress row counts as unfinished.
    for (const auto& status : statuses) {
        const bool done = status == "completed" || status == "cancelled";
        EXPECT_FALSE(finished && !done) << statuses.dump();
        finished = finished || done;
    }
    // Without this the loop above would also pass on a list with no finished row at all.
    EXPECT_EQ(statuses.back(), "completed");

    const json todo = row_look(app, ".todo-row", ".todo-title");
    EXPECT_EQ(todo["row"], day["row"]);
    EXPECT_EQ(todo["toggle"], day["toggle"]);
    EXPECT_EQ(todo["title"], day["title"]);
    // Equality alone would hold if both lists had fallen back to the browser's default look, so
    // two values are pinned outright.
    EXPECT_EQ(todo["row"]["listStyleType"], "none");
    EXPECT_EQ(todo["title"]["backgroundColor"], "rgba(0, 0, 0, 0)");
    // Drops the focus so that no focus styling shows in the screenshot.
    app.execute("document.activeElement?.blur(); return true;");
    save_screenshot(app);
}

}  // namespace
