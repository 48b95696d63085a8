// The web client in the real program: start page, frame, title bar, theme and focus timer,
// including what survives a restart of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/e2e_support.h"

namespace {

using e2e::AppSession;
using e2e::json;
using namespace std::chrono_literals;

// The error text that marks a command as not available. Tests that depend on such a command
// compare against it and skip themselves.
constexpr const char* kNotBuilt = "该功能尚未提供。";

// Waits until `script` (a function body) answers true in the page.
bool wait_until(AppSession& app, const std::string& script,
                std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Only a real true ends the wait; null, a string or a number counts as not yet.
        if (app.execute(script) == true) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Clicks the first element matching `selector` whose text or label is `name`.
void click(AppSession& app, const std::string& selector, const std::string& name) {
    // Text is compared whole after trimming, and the aria-label is the alternative for buttons
    // that show only an icon. The script answers false when nothing matches, which is reported
    // below with the selector and the name.
    json clicked = app.execute(R"(
        const [selector, name] = arguments;
        const el = [...document.querySelectorAll(selector)].find(
            (e) => e.textContent.trim() === name || e.getAttribute('aria-label') === name);
        if (!el) return false;
        el.click();
        return true;)",
                               json::array({selector, name}));
    // A failed assertion leaves only this helper; the calling test records the failure and goes on
    // with its next line.
    ASSERT_EQ(clicked, true) << selector << " " << name;
}

// Reads the inline style of the root element, not the computed one, so a value that comes only
// from a style sheet gives an empty string.
std::string root_property(AppSession& app, const std::string& name) {
    return app
        .execute("return document.documentElement.style.getPropertyValue(arguments[0]);",
                 json::array({name}))
        .get<std::string>();
}

// The page renders only after the theme is applied; so once the frame is there, the colour
// seen is the one of the first render.
void wait_for_frame(AppSession& app) {
    ASSERT_TRUE(wait_until(app, "return !!document.querySelector('.workspace-frame');"));
}

// A second run of the program over the first run's data: the home's data and state
// directories are copied before it starts. The first program must have ended.
std::unique_ptr<AppSession> restart_from(AppSession& first) {
    namespace fs = std::filesystem;
    // The path is copied into the callback, but the directories themselves are read while the
    // second session is being built, so `first` must still be alive then.
    const fs::path from = first.home().path();
    return std::make_unique<AppSession>([from](e2e::TempHome& home) {
        // Only these two directories are carried over. Anything the program keeps elsewhere in its
        // home starts afresh in the second run.
        for (const char* part : {"data", "state"}) {
            if (fs::exists(from / part)) {
                // Overwriting lets the copy succeed even if the new home already has files of the
                // same name.
                fs::copy(from / part, home.path() / part,
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            }
        }
    });
}

// Ends the program through its own close button, as a user would. The pause first lets the
// web view write its local storage out.
void close_program(AppSession& app) {
    std::this_thread::sleep_for(1500ms);
    // The click comes after the script's answer, so the answer is not lost with the program.
    json found = app.execute(R"(
        const button = document.querySelector('[aria-label="关闭窗口"]');
        if (!button) return false;
        setTimeout(() => button.click(), 100);
        return true;)");
    // Checked before waiting, so a missing button is reported as such and not as a program that
    // failed to end.
    ASSERT_EQ(found, true);
    ASSERT_TRUE(app.program_ended(15s));
}

bool theme_commands_built(AppSession& app) {
    // Compares the whole answer with the not-available error. Any other answer counts as built,
    // even a different error, so a broken command fails its test instead of skipping it.
    return app.invoke("read_theme_color") != json({{"error", kNotBuilt}});
}

// All tests of this suite share one running program, started before the first and ended after the
// last. Nothing resets the page in between, so a test here must not leave it changed or close the
// window; tests that do so create their own session.
class ClientFrame : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { session_ = new AppSession(); }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    AppSession& app() { return *session_; }
    static AppSession* session_;
};

AppSession* ClientFrame::session_ = nullptr;

TEST_F(ClientFrame, StartPageHeadAndBody) {
    wait_for_frame(app());
    json head = app().execute(R"(
        const meta = (name) => document.querySelector(`meta[name="${name}"]`)?.content;
        return {
          lang: document.documentElement.lang,
          title: document.title,
          viewport: meta('viewport'),
          themeColor: meta('theme-color'),
          charset: document.characterSet,
          moduleScripts: document.head.querySelectorAll('script[type="module"]').length,
          scripts: document.head.querySelectorAll('script').length,
          styleSheets: document.head.querySelectorAll('link[rel="stylesheet"]').length,
          bodyChildren: [...document.body.children].map((e) => e.id),
        };)");
    EXPECT_EQ(head["lang"], "zh-CN");
    EXPECT_EQ(head["title"], "Tavrin · 今日");
    EXPECT_EQ(head["viewport"],
              "width=device-width, initial-scale=1.0, viewport-fit=cover, "
              "interactive-widget=resizes-content");
    EXPECT_EQ(head["themeColor"], "#f6f5f1");
    EXPECT_EQ(head["charset"], "UTF-8");
    EXPECT_EQ(head["moduleScripts"], 1);
    // Together with the count above, this says that the only script in the head is the module
    // script.
    EXPECT_EQ(head["scripts"], 1);
    EXPECT_EQ(head["styleSheets"], 1);
    EXPECT_EQ(head["bodyChildren"], json::array({"root"}));

    // The served start page is the built file, whose body holds only the empty root.
    std::ifstream served(std::filesystem::path(TAVRIN_SOURCE_DIR) / "client/dist/index.html");
    std::stringstream text;
    text << served.rdbuf();
    // A missing build file leaves the text empty, so the search fails and the test with it.
    EXPECT_NE(text.str().find("<body><div id=\"root\"></div></body>"), std::string::npos);
}

TEST_F(ClientFrame, FirstRenderUsesTheDefaultColourWithoutAppearanceFile) {
    wait_for_frame(app());
    // Needs no command, so it is checked before the possible skip and holds in either case.
    EXPECT_EQ(root_property(app(), "--primary-light"), "#A6D6C3");
    if (!theme_commands_built(app())) GTEST_SKIP() << "read_theme_color answers " << kNotBuilt;
    EXPECT_EQ(app().invoke("read_theme_color"), json({{"ok", {{"color", "#BDE7EE"}}}}));
}

TEST_F(ClientFrame, DesktopShellShowsTitleBarAndTheWholeSidebar) {
    wait_for_frame(app());
    // Everything is collected in one script, so the values belong to the same moment. Missing
    // elements give null, false or an absent key instead of a script error, and the expectations
    // below then name what is missing.
    json shown = app().execute(R"(
        const byText = (t) => [...document.querySelectorAll('button, a')].some((e) => e.textContent.trim() === t);
        const label = (l) => document.querySelector(`[aria-label="${l}"]`);
        const brand = label('Tavrin 首页');
        return {
          shellFirst: document.querySelector('.desktop-shell > *')?.getAttribute('aria-label'),
          brand: brand && brand.getAttribute('href'),
          today: byText('今日'), todos: byText('杂事'), inbox: byText('收件箱'),
          projects: !!label('项目导航'),
          accountText: label('账号：未登录')?.textContent,
          settings: !!label('设置'),
          screen: document.querySelector('main.workspace h1')?.textContent,
        };)");
    EXPECT_EQ(shown["shellFirst"], "窗口标题栏");
    // The attribute as written in the page, not the resolved address that the href property would
    // give.
    EXPECT_EQ(shown["brand"], "#todos");
    EXPECT_EQ(shown["today"], true);
    EXPECT_EQ(shown["todos"], true);
    EXPECT_EQ(shown["inbox"], true);
    EXPECT_EQ(shown["projects"], true);
    EXPECT_EQ(shown["accountText"], "未登录");
    EXPECT_EQ(shown["settings"], true);
    EXPECT_EQ(shown["screen"], "杂事");
}

TEST_F(ClientFrame, SyncWidgetShowsAFailedPollAsOffline) {
    wait_for_frame(app());
    // The widget's offline state is expected if either command fails. The second is asked only
    // when the first one answers without an error.
    const bool poll_fails = app().invoke("lan_sync_status").contains("error") ||
                            app().invoke("lan_entity_conflicts").contains("error");
    if (!poll_fails) GTEST_SKIP() << "the sync commands answer; the widget follows their state";
    // Waits instead of looking once, since the label changes only after the page's own poll has
    // failed.
    EXPECT_TRUE(wait_until(app(), R"(
        return document.querySelector('.sync-indicator [role="img"]')?.getAttribute('aria-label')
          === '同步：离线；待上传 0；冲突 0';)"));
}

TEST_F(ClientFrame, TitleBarMeasuresAndLabels) {
    wait_for_frame(app());
    json bar = app().execute(R"(
        const buttons = [...document.querySelectorAll('.title-buttons button')].map((b) => {
          const r = b.getBoundingClientRect();
          return [b.getAttribute('aria-label'), b.title, r.width, r.height];
        });
        const drag = document.querySelector('.title-drag');
        const d = drag.getBoundingClientRect();
        return { buttons, drag: [d.height, d.width, window.innerWidth, drag.title] };)");
    // Compares order, labels, tooltips and sizes in one go. Numbers in json compare by value, so a
    // measured 46.0 equals 46.
    EXPECT_EQ(bar["buttons"], json::parse(R"([
        ["最小化窗口", "最小化", 46, 32],
        ["最大化窗口", "最大化", 46, 32],
        ["关闭窗口", "关闭", 46, 32]])"));
    EXPECT_EQ(bar["drag"][0], 24);
    // The three buttons take 3 × 46 = 138 pixels and the drag area has to fill the rest: in a
    // window 1200 wide it measures 1062.
    EXPECT_EQ(bar["drag"][1].get<double>(), bar["drag"][2].get<double>() - 138);
    EXPECT_EQ(bar["drag"][3], "拖动窗口，双击最大化或还原");
}

// The close button ends the program; it has a session of its own.
TEST(ClientWindowClose, TheCloseButtonEndsTheProgram) {
    AppSession app;
    wait_for_frame(app);
    close_program(app);
}

TEST(ClientTheme, AColourSavedFromThePageIsThereAtTheNextStart) {
    AppSession first;
    wait_for_frame(first);
    if (!theme_commands_built(first)) GTEST_SKIP() << "save_theme_color answers " << kNotBuilt;
    // The command answers through a promise, so the script reports by calling done. A rejection is
    // passed on as text and shows up in the failed assertion.
    json saved = first.execute_async(R"(
        window.__TAVRIN__.invoke('save_theme_color', { color: '#3366cc' }).then(
          () => done('saved'), (e) => done('failed: ' + e));)");
    ASSERT_EQ(saved, "saved");
    close_program(first);

    auto second = restart_from(first);
    wait_for_frame(*second);
    // Saved in lower case as #3366cc, the colour comes back in upper case, so this also checks the
    // normalised form.
    EXPECT_EQ(root_property(*second, "--primary-light"), "#3366CC");
    EXPECT_EQ(second->execute("return document.documentElement.dataset.themeColor;"), "#3366CC");
}

TEST(ClientTheme, ThePaletteChoiceInTheSettingsSurvivesARestart) {
    AppSession first;
    wait_for_frame(first);
    if (!theme_commands_built(first)) GTEST_SKIP() << "save_theme_color answers " << kNotBuilt;
    click(first, "button", "设置");
    click(first, ".settings-nav button", "外观");
    ASSERT_TRUE(wait_until(first, "return !!document.querySelector('input[value=\"#D1453B\"]');"));
    first.execute("document.querySelector('input[value=\"#D1453B\"]').click();");
    // The program is closed only after the page has taken on the new colour, so the choice has
    // been handled before it ends.
    ASSERT_TRUE(wait_until(first, R"(
        return document.documentElement.style.getPropertyValue('--primary-light') === '#D1453B';)"));
    close_program(first);

    auto second = restart_from(first);
    wait_for_frame(*second);
    EXPECT_EQ(root_property(*second, "--primary-light"), "#D1453B");
}

TEST(ClientFocusTimer, ARunningPhaseSurvivesARestart) {
    AppSession first;
    wait_for_frame(first);
    click(first, ".focus-dock button", "番茄专注");
    // Matches a title such as 24:59 · 专注 · Tavrin. The digits are left open because the time runs
    // on during the test.
    ASSERT_TRUE(
        wait_until(first, R"(return /^\d{2}:\d{2} · 专注 · Tavrin$/.test(document.title);)"));
    // The stored end of the phase is kept for comparison after the restart. It has to stay the
    // same: a timer started anew would have a later end.
    const json ends_at = first.execute(
        "return JSON.parse(localStorage.getItem('tavrin.pomodoro.v1')).phase.endsAt;");
    // Without this check, a null on both sides would pass the comparison at the end.
    ASSERT_TRUE(ends_at.is_number()) << ends_at.dump();
    close_program(first);

    auto second = restart_from(first);
    wait_for_frame(*second);
    // Waits for the page to show the running status, so the storage is read after the client has
    // picked the phase up.
    ASSERT_TRUE(wait_until(*second, R"(
        return document.querySelector('.focus-status')?.textContent === '专注中';)"));
    // The whole object is compared, so an extra key or a changed mode fails as well as a shifted
    // end.
    EXPECT_EQ(
        second->execute("return JSON.parse(localStorage.getItem('tavrin.pomodoro.v1')).phase;"),
        json({{"kind", "running"}, {"mode", "focus"}, {"endsAt", ends_at}}));
    // The title follows the status on the timer's next tick.
    EXPECT_TRUE(
        wait_until(*second, R"(return /^\d{2}:\d{2} · 专注 · Tavrin$/.test(document.title);)"));
}

}  // namespace
