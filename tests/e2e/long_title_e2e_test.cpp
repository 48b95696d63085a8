// Long titles on the day screen and in the inbox: a title of 400 characters, with spaces and
// without, wraps inside its row; neither the page nor the scrolling workspace grows wider than
// the window, and the capture field and the rows stay inside it.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"

namespace {

using e2e::AppSession;
using e2e::json;
using namespace std::chrono_literals;

using e2e::click;
using e2e::kEnter;
using e2e::type_text;
using e2e::wait_until;

void open_screen(AppSession& app, const std::string& nav_label, const std::string& field_label) {
    const std::string button =
        "//nav[@aria-label='主导航']//button[normalize-space()='" + nav_label + "']";
    wait_until(app, "document.evaluate(\"" + button +
                        "\", document, null, 9, null).singleNodeValue?.disabled === false");
    click(app, button);
    wait_until(app, "!!document.querySelector(\"input[aria-label='" + field_label + "']\")");
}

// Types `title` into the screen's capture field and waits for its row (by `title_class`).
void capture(AppSession& app, const std::string& field_label, const std::string& title_class,
             const std::string& title) {
    type_text(app, "//input[@aria-label='" + field_label + "']", title + kEnter);
    wait_until(app, "[...document.querySelectorAll('." + title_class +
                        "')].some((el) => el.textContent === " + json(title).dump() + ")");
}

// The widths that must stay within the window, and whether the title wraps in its row.
json layout(AppSession& app, const std::string& field_label, const std::string& row_class,
            const std::string& title_class) {
    return app.execute(
        "const field = document.querySelector(\"input[aria-label='" + field_label +
        "']\");"
        "const rows = [...document.querySelectorAll('." +
        row_class +
        "')];"
        "const widest = Math.max(...rows.map((row) => row.getBoundingClientRect().right));"
        "const titles = [...document.querySelectorAll('." +
        title_class +
        "')];"
        "const workspace = document.querySelector('.workspace');"
        "return { scrollWidth: document.documentElement.scrollWidth, innerWidth: "
        "window.innerWidth, workspaceFits: workspace.scrollWidth <= workspace.clientWidth, "
        "fieldInside: field.getBoundingClientRect().right <= "
        "window.innerWidth, rowsInside: widest <= window.innerWidth, titlesWrap: "
        "titles.every((title) => title.scrollWidth <= title.clientWidth && "
        "title.getBoundingClientRect().height > 40) };");
}

std::string long_title(bool spaces) {
    std::string title;
    for (int i = 0; i < 400; ++i) {
        if (spaces)
            title += (i % 5 == 4 && i != 399) ? " " : "任";
        else
            title += "x";
    }
    return title;
}

void expect_inside(const json& layout) {
    EXPECT_EQ(layout["scrollWidth"], layout["innerWidth"]) << layout.dump();
    EXPECT_EQ(layout["workspaceFits"], true) << layout.dump();
    EXPECT_EQ(layout["fieldInside"], true) << layout.dump();
    EXPECT_EQ(layout["rowsInside"], true) << layout.dump();
    EXPECT_EQ(layout["titlesWrap"], true) << layout.dump();
}

TEST(LongTitles, StayInsideTheWindowOnTheDayScreenAndInTheInbox) {
    AppSession app;
    open_screen(app, "今日", "添加任务");
    for (bool spaces : {true, false}) capture(app, "添加任务", "day-row-title", long_title(spaces));
    expect_inside(layout(app, "添加任务", "day-row", "day-row-title"));

    open_screen(app, "收件箱", "添加到收件箱");
    for (bool spaces : {true, false})
        capture(app, "添加到收件箱", "inbox-title", long_title(spaces));
    expect_inside(layout(app, "添加到收件箱", "inbox-item", "inbox-title"));
}

}  // namespace
