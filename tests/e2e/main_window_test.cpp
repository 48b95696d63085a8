// The window, the start page, the command channel and the page's security policy, checked in
// the real program driven by WebKitWebDriver.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

#include "e2e/e2e_support.h"

namespace {

using e2e::AppSession;
using e2e::json;

// The tests of this suite run against one program, so what one test does to the window or the page
// is still there for the next. The test of the initial size therefore stands before those that
// toggle, minimize and resize the window.
class MainWindow : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the suite's first test and the counterpart below once
    // after its last, so the program starts and ends a single time.
    static void SetUpTestSuite() { session_ = new AppSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    AppSession& app() { return *session_; }

    // Static because GoogleTest builds a new fixture object for each test; a plain member would
    // not outlive the first one.
    static AppSession* session_;
};

AppSession* MainWindow::session_ = nullptr;

TEST_F(MainWindow, IsOneUndecoratedWindowTitledTavrinAtItsInitialSize) {
    EXPECT_EQ(app().window_handles().size(), 1u);
    auto windows = e2e::top_level_windows(e2e::shared_display());
    auto ours = std::count_if(windows.begin(), windows.end(),
                              [](const auto& w) { return w.mapped && w.name == "Tavrin"; });
    // Asserted rather than expected: with no matching window the loop below would skip every entry
    // and pass without checking anything.
    ASSERT_EQ(ours, 1);
    for (const auto& window : windows) {
        if (!window.mapped || window.name != "Tavrin") continue;
        EXPECT_EQ(window.width, 1160);
        EXPECT_EQ(window.height, 800);
        // The optional must hold a value before the next line dereferences it.
        ASSERT_TRUE(window.motif_decorations.has_value());
        EXPECT_EQ(*window.motif_decorations, 0);
    }
    // The page's inner size equals the window's outer size, so no frame or bar takes room from the
    // page.
    json inner = app().execute("return [window.innerWidth, window.innerHeight];");
    EXPECT_EQ(inner, json::array({1160, 800}));
}

TEST_F(MainWindow, ShowsTheStartPageWithTheDesktopBridge) {
    EXPECT_EQ(app().execute("return document.documentElement.lang;"), "zh-CN");
    EXPECT_EQ(app().execute("return document.title;"), "Tavrin · 今日");
    EXPECT_EQ(app().execute("return location.href;"), "tavrin://localhost/");
    EXPECT_EQ(app().execute("return window.__TAVRIN__.isDesktopShell;"), true);
    // Outside a secure context the expression yields false instead of a type name, so the one
    // comparison covers both the context and crypto.randomUUID.
    EXPECT_EQ(app().execute("return window.isSecureContext && typeof crypto.randomUUID();"),
              "string");
}

// Start-up itself creates neither directory: the data directory appears only once the page's
// first reads (the sidebar's project list, the day) open the database, and then it is private.
void expect_data_directory_made_by_the_page(const std::filesystem::path& data) {
    // A missing directory is a valid outcome: the page's first reads may not have happened yet
    // when this looks.
    if (!std::filesystem::exists(data)) return;
    // The mask keeps only the nine permission bits, which must be exactly 0700; owner access alone
    // is not enough if group or others have any.
    EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // rfind with position 0 matches only at the start of the name, so SQLite's side files such as
    // "tavrin.db-wal" pass, while "old-tavrin.db" gives npos and fails.
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        EXPECT_EQ(entry.path().filename().string().rfind("tavrin.db", 0), 0u) << entry.path();
    }
}

TEST_F(MainWindow, CreatesNeitherTheDataNorTheLogDirectoryButKeepsWebViewStorage) {
    expect_data_directory_made_by_the_page(app().home().app_data_directory());
    EXPECT_FALSE(std::filesystem::exists(app().home().log_directory()));
    // Gives the web view something to store before its directory is looked for. Only the directory
    // is checked, not that the value has reached the disk.
    app().execute("localStorage.setItem('tavrin.theme.color', '#A6D6C3');");
    EXPECT_TRUE(std::filesystem::is_directory(app().home().state_home() / "com.tavrin.desktop" /
                                              "webview"));
}

TEST_F(MainWindow, AccountStatusWithoutAccountAndUnknownNames) {
    // The answer is compared as text, so key order and the explicit nulls count too. A rejection
    // is also passed to done, and so shows up as a failed comparison with its reason rather than
    // as a script that never answers.
    json status = app().execute_async(
        "window.__TAVRIN__.invoke('account_status', {}).then((v) => done(JSON.stringify(v)), (e) "
        "=> done('rejected: ' + e));");
    // The harness names a closed loopback port as the account service.
    EXPECT_EQ(status, R"({"baseUrl":")" + app().home().account_base_url() +
                          R"(","expiresAt":null,"user":null})");
    // Names must match exactly: a capital, a trailing space or a hyphen makes another name. The
    // message repeats the name as sent, so the second one expects two spaces before "not found".
    for (std::string name : {"Account_status", "account_status ", "account-status"}) {
        EXPECT_EQ(app().invoke(name), json({{"error", "command " + name + " not found"}})) << name;
    }
}

TEST_F(MainWindow, TaskCommandsSentBackToBackAnswerOnceEach) {
    // The calls are sent without waiting for one another, and Promise.all answers only after all
    // three have. ask() turns a rejection into a value, so a failed list_inbox appears in the
    // array in place of "ok".
    json answers = app().execute_async(R"(
        const ask = () => window.__TAVRIN__.invoke('list_inbox', {}).then((v) => 'ok', (e) => e);
        Promise.all([ask(), ask(), window.__TAVRIN__.invoke('account_status')]).then(
            (all) => done([all[0], all[1], typeof all[2]]));)");
    EXPECT_EQ(answers, json::array({"ok", "ok", "object"}));
}

TEST_F(MainWindow, TheOwnOriginCannotBeFetchedNorOtherAddressesReached) {
    json fetched = app().execute_async(
        "fetch('tavrin://localhost/index.html').then(() => done('loaded'), () => "
        "done('refused'));");
    EXPECT_EQ(fetched, "refused");

    // The violation listener is added before any image gets its address, so no report is missed.
    // The one second before done leaves time for both images and the report to arrive.
    json images = app().execute_async(R"(
        const seen = { violations: [] };
        document.addEventListener('securitypolicyviolation', (e) => seen.violations.push(e.effectiveDirective));
        const outside = new Image();
        outside.onload = () => { seen.outside = 'loaded'; };
        outside.onerror = () => { seen.outside = 'blocked'; };
        outside.src = 'https://example.org/logo.png';
        const inline = new Image();
        inline.onload = () => { seen.data = inline.naturalWidth; };
        inline.onerror = () => { seen.data = 'blocked'; };
        inline.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
        setTimeout(() => done(seen), 1000);)");
    EXPECT_EQ(images["outside"], "blocked");
    EXPECT_EQ(images["data"], 1);
    // onerror would also fire without a network, so "blocked" alone does not prove the policy
    // acted; the reported img-src directive does.
    EXPECT_TRUE(std::find(images["violations"].begin(), images["violations"].end(), "img-src") !=
                images["violations"].end())
        << images.dump();
}

TEST_F(MainWindow, NavigatingAwayLeavesThePageWhereItIs) {
    // The marker lives on the window object, which a newly loaded document would replace. Checking
    // it besides the address also catches a reload that ends at the same place.
    app().execute("window.__stayed = 'yes'; window.location = 'https://example.org/';");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(app().execute("return location.href;"), "tavrin://localhost/");
    EXPECT_EQ(app().execute("return window.__stayed;"), "yes");
    // Even an address of the page's own scheme must not open a second window.
    app().execute("window.open('tavrin://localhost/other');");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(app().window_handles().size(), 1u);
}

TEST_F(MainWindow, WindowOperationsOutsideTheTableAreRefused) {
    // These names are answered with "not allowed", unlike the unknown commands above, which are
    // answered with "not found".
    for (std::string name :
         {"plugin:window|set_size", "plugin:window|set_always_on_top",
          "plugin:webview|internal_toggle_devtools", "plugin:path|resolve_directory"}) {
        EXPECT_EQ(app().invoke(name, {{"value", 1}}), json({{"error", name + " not allowed"}}))
            << name;
    }
}

TEST_F(MainWindow, TitleBarOperationsAreAnswered) {
    // Read before the toggles below, which may change it; after them only the type of the answer
    // is checked, not its value.
    EXPECT_EQ(app().invoke("plugin:window|is_maximized"), json({{"ok", false}}));
    for (std::string name :
         {"plugin:window|toggle_maximize", "plugin:window|internal_toggle_maximize",
          "plugin:window|start_dragging", "plugin:window|minimize"}) {
        EXPECT_EQ(app().invoke(name), json({{"ok", nullptr}})) << name;
    }
    EXPECT_TRUE(app().invoke("plugin:window|is_maximized")["ok"].is_boolean());
    EXPECT_EQ(app().invoke("plugin:window|start_resize_dragging", {{"direction", "SouthEast"}}),
              json({{"ok", nullptr}}));
    // "Up" is not an accepted direction, unlike "SouthEast" above. Only the presence of an error
    // matters here, not its wording.
    EXPECT_TRUE(app()
                    .invoke("plugin:window|start_resize_dragging", {{"direction", "Up"}})
                    .contains("error"));
}

TEST_F(MainWindow, ResizingStopsAtTheMinimumAndIsReportedToThePage) {
    // The function that listen returns is kept on the window, so that a later script can end the
    // listening.
    app().execute(R"(
        window.__resized = [];
        window.__unlisten = window.__TAVRIN__.listen('tavrin-window-resized', (e) => window.__resized.push(e.payload));)");
    // Both sides are below the minimum of 680 by 540. The size is then read anew, and the answer
    // to the request itself is only printed on failure.
    json rect = app().set_window_rect(500, 400);
    json now = app().window_rect();
    EXPECT_GE(now["width"].get<int>(), 680) << rect.dump();
    EXPECT_GE(now["height"].get<int>(), 540) << rect.dump();
    // This size lies above the minimum, so it must be reported exactly. Earlier reports, such as
    // one for the size just before, may precede it, which is why only the last entry is compared.
    app().set_window_rect(900, 700);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    json resized = app().execute("window.__unlisten(); return window.__resized;");
    // back() on an empty array is undefined, so the test has to stop here if nothing was reported.
    ASSERT_FALSE(resized.empty());
    EXPECT_EQ(resized.back(), json({{"height", 700}, {"width", 900}}));
}

// Closing ends the program, so it has a session of its own. The shell only asks: the page's
// title bar answers the request (after its flushes) with destroy; a vetoing flush is checked
// in the client's own tests.
TEST(WindowClose, ACloseRequestReachesThePageWhichEndsTheProgram) {
    AppSession app;
    // The close is delayed by 100 ms so that this script can answer before the program it runs in
    // goes away.
    app.execute(R"(
        window.__requests = 0;
        window.__TAVRIN__.listen('tavrin-window-close-requested', () => { window.__requests += 1; });
        setTimeout(() => window.__TAVRIN__.invoke('plugin:window|close'), 100);)");
    EXPECT_TRUE(app.program_ended(std::chrono::seconds(10)));
    expect_data_directory_made_by_the_page(app.home().app_data_directory());
}

}  // namespace

namespace {

// The restart starts the program anew from /proc/self/exe and ends the running one.
TEST(AccountRestart, StartsTheProgramAnewAndEndsThisOne) {
    AppSession app;
    const int before = static_cast<int>(e2e::tavrin_processes_of(app.home()).size());
    ASSERT_EQ(before, 1);
    const int old_pid = e2e::tavrin_processes_of(app.home()).front();
    // The delay lets the script return its 1 before the restart ends the program.
    app.execute("setTimeout(() => window.__TAVRIN__.invoke('account_restart'), 50); return 1;");
    EXPECT_TRUE(app.program_ended(std::chrono::seconds(10)));
    std::vector<int> now;
    // Looks up to 100 times, 50 ms apart, so the new program has about five seconds to appear. The
    // search starts only after the old one was seen to end or the ten seconds ran out.
    for (int i = 0; i < 100 && now.empty(); ++i) {
        now = e2e::tavrin_processes_of(app.home());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // front() needs an entry, and the signal at the end must go to the one program found here.
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.front(), old_pid);
    ::kill(now.front(), SIGTERM);
}

}  // namespace
