// The day screen's suggestions in the real program: they come from the workspace snapshot, so a
// task put into the inbox is offered for today without a failure in the suggestion area.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/e2e_support.h"

namespace {

using e2e::AppSession;
using e2e::json;
using namespace std::chrono_literals;

// Polls a script expression until it is true; fails with its last value otherwise.
bool wait_until(AppSession& app, const std::string& expression, std::string& last,
                std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        try {
            json value =
                app.execute("try { return (" + expression + "); } catch (e) { return String(e); }");
            if (value == true) return true;
            last = value.dump();
        } catch (const std::exception& refused) {
            last = refused.what();
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
}

// Clicks a sidebar button once the screen is no longer busy.
std::string nav(const std::string& label) {
    return "(() => { const button = [...document.querySelectorAll(\"nav[aria-label='主导航'] "
           "button\")].find((b) => b.textContent.trim() === '" +
           label +
           "'); if (!button || button.disabled) return false; button.click(); return "
           "true; })()";
}

TEST(DaySuggestions, AnInboxTaskIsSuggestedForToday) {
    AppSession app;
    const json captured =
        app.invoke("capture_inbox", {{"command",
                                      {{"operationId", "6f1c2d3e-4a5b-4c6d-8e7f-000000000001"},
                                       {"taskId", "6f1c2d3e-4a5b-4c6d-8e7f-0000000000a1"},
                                       {"title", "读书"},
                                       {"occurredAt", "2026-01-05T08:00:00.000Z"}}}});
    ASSERT_TRUE(captured.contains("ok")) << captured.dump();

    // Through the inbox and back, so that the day screen reads the snapshot afresh.
    std::string last;
    ASSERT_TRUE(wait_until(app, nav("收件箱"), last)) << last;
    ASSERT_TRUE(wait_until(app, nav("今日"), last)) << last;
    ASSERT_TRUE(
        wait_until(app,
                   "[...document.querySelectorAll('.day-suggestions .suggestion')].some((row) => "
                   "row.querySelector('.suggestion-title').textContent === '读书' && "
                   "row.querySelector('button').textContent === '加入今日')",
                   last))
        << last;
    EXPECT_EQ(app.execute("return [...document.querySelectorAll(\".day-suggestions "
                          "[role='alert']\")].map((alert) => alert.textContent);"),
              json::array());
}

}  // namespace
