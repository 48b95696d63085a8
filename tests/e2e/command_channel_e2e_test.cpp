// The command channel seen from the page: a name or an argument text is read whole or refused
// (never cut at a NUL or at a lone surrogate), and only the page's bridge is answered, not
// script that posts to the message handler itself.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/e2e_support.h"

namespace {

using e2e::AppSession;
using e2e::json;
using namespace std::chrono_literals;
using namespace std::string_literals;

// One shared program: every case below leaves the workspace as it found it.
class CommandChannel : public testing::Test {
  protected:
    static void SetUpTestSuite() { app_ = new AppSession(); }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static AppSession& app() { return *app_; }

    // The day rows of 2026-06-15, the date every capture below aims at.
    static json day_rows() {
        json answer = app().invoke("list_day", {{"date", "2026-06-15"}});
        EXPECT_TRUE(answer.contains("ok")) << answer.dump();
        return answer.value("ok", json());
    }

    static AppSession* app_;
};

AppSession* CommandChannel::app_ = nullptr;

// A capture of one task on 2026-06-15 as page script, with `title` a script expression.
std::string capture_script(const std::string& title_expression) {
    return "{ command: { operationId: '2b3f0d7e-5a8c-4c1e-9f00-0a1b2c3d4e5f', taskId: "
           "'6c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5', planId: "
           "'7d2e3f40-5b6c-4d7e-8f90-a1b2c3d4e5f6', "
           "title: " +
           title_expression +
           ", executionDate: '2026-06-15', timeZone: 'UTC', occurredAt: "
           "'2026-06-15T08:00:00.000Z' } }";
}

// Runs invoke(name, args) with both given as script expressions: {"ok": value} or {"error": t}.
json invoke_script(AppSession& app, const std::string& name, const std::string& args) {
    return app.execute_async("window.__TAVRIN__.invoke(" + name + ", " + args +
                             ").then((value) => done({ ok: value === undefined ? null : value }),"
                             " (error) => done({ error: String(error) }));");
}

// Runs invoke(name, {}) while JSON.stringify answers `raw` (a script expression): the bridge
// then posts that exact argument text, as page script could.
json invoke_with_raw_arguments(AppSession& app, const std::string& name, const std::string& raw) {
    return app.execute_async("const original = JSON.stringify; JSON.stringify = () => " + raw +
                             "; let call; try { call = window.__TAVRIN__.invoke(" +
                             json(name).dump() +
                             ", {}); } finally { JSON.stringify = original; }"
                             " call.then((value) => done({ ok: value }), (error) => done({ error: "
                             "String(error) }));");
}

TEST_F(CommandChannel, ANameIsReadWholeOrNamesNoCommand) {
    EXPECT_EQ(invoke_script(app(), "'account_status\\u0000xyz'", "{}"),
              json({{"error", "command account_status\0xyz not found"s}}));
    EXPECT_EQ(invoke_script(app(), "'account_status\\ud800'", "{}"),
              json({{"error", "command account_status\xEF\xBF\xBD not found"}}));
    EXPECT_EQ(invoke_script(app(), "'plugin:window|close\\u0000x'", "{}"),
              json({{"error", "command plugin:window|close\0x not found"s}}));
    // The window is still there and still answers.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app().invoke("account_status").value("error", ""), "");
    EXPECT_EQ(app().window_handles().size(), 1u);
}

TEST_F(CommandChannel, AnArgumentTextIsReadWholeOrRefused) {
    const json refused = {
        {"error", "invalid args for command `list_day`: the arguments are not JSON"}};
    EXPECT_EQ(
        invoke_with_raw_arguments(app(), "list_day", "'{\"date\":\"2026-06-15\"}\\u0000garbage'"),
        refused);
    EXPECT_EQ(invoke_with_raw_arguments(app(), "list_day", "'{\"date\":\"2026-06-15\\ud800\"}'"),
              refused);
    // The same text without the NUL is read as it stands.
    EXPECT_EQ(invoke_with_raw_arguments(app(), "list_day", "'{\"date\":\"2026-06-15\"}'"),
              json({{"ok", json::array()}}));
}

TEST_F(CommandChannel, ATitleWithALoneSurrogateIsRefusedAndNothingIsWritten) {
    for (const char* title :
         {"'坏' + String.fromCharCode(0xD800)", "String.fromCharCode(0xDC00) + '坏'"}) {
        json answer = invoke_script(app(), "'capture_task'", capture_script(title));
        EXPECT_TRUE(answer.contains("error")) << title << ": " << answer.dump();
    }
    EXPECT_EQ(day_rows(), json::array());
}

TEST_F(CommandChannel, OnlyTheBridgeIsAnswered) {
    // Straight to the message handler, from a frame made by page script and from the page
    // itself, with no secret and with a guessed one: no answer, and nothing is captured.
    const std::string posts =
        "const frame = document.createElement('iframe'); document.body.appendChild(frame);"
        "const message = (extra) => Object.assign({ cmd: 'capture_task', args: JSON.stringify(" +
        capture_script("'绕过桥'") +
        ") }, extra);"
        "const handlers = [frame.contentWindow.webkit.messageHandlers.tavrin,"
        "  window.webkit.messageHandlers.tavrin];"
        "const replies = [];"
        "for (const handler of handlers) for (const extra of [{}, { secret: 'guess' }])"
        "  replies.push(handler.postMessage(message(extra)).then("
        "    (value) => value === undefined ? 'undefined' : 'answered ' + String(value),"
        "    (error) => 'rejected ' + String(error)));"
        "const close = window.webkit.messageHandlers.tavrin.postMessage("
        "  { cmd: 'plugin:window|close', args: '{}' });"
        "replies.push(close.then((value) => value === undefined ? 'undefined' : 'answered'));"
        "Promise.all(replies).then((all) => { frame.remove(); done(all); });";
    EXPECT_EQ(app().execute_async(posts),
              json::array({"undefined", "undefined", "undefined", "undefined", "undefined"}));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(day_rows(), json::array());
    EXPECT_EQ(app().window_handles().size(), 1u);
    // The secret is nowhere on the page's globals.
    EXPECT_EQ(app().execute("return Object.keys(window.__TAVRIN__).sort().join();"),
              "__emit,invoke,isDesktopShell,listen");
}

}  // namespace
