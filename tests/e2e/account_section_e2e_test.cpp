// Registration and sign-out in the settings' account section against the loopback account
// service: each ends with the program restarting itself, and the next start shows the account
// the files now hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "e2e/e2e_support.h"
#include "e2e/page_actions.h"
#include "fakes/account_service.h"

namespace {

using e2e::AppSession;
using e2e::click;
using e2e::json;
using e2e::type_text;
using e2e::wait_until;
using namespace std::chrono_literals;

const std::string U = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Eight letters plus 56 times k give a 64-character value. The fake hands it out at registration,
// and the test later looks for it in the pairing file and in the sign-out request.
const std::string T = "e2eToken" + std::string(56, 'k');
const std::string E = "2099-01-01T00:00:00Z";
// Compared as a substring of the page's text, so it has to match the page's wording exactly, down
// to the closing ellipsis.
const char* const kReopening = "已保存账号状态，正在重新打开工作空间…";

// XPath of an input, or of another element named by `element`, inside a label of the account
// section. The label only has to start with the given text, so further words after it do no harm.
// The text lands between single quotes and must not contain one.
std::string field(const std::string& label, const std::string& element = "input") {
    return "//div[@data-section='account']//label[starts-with(normalize-space(), '" + label +
           "')]//" + element;
}

// Unlike field(), this wants the button's whole text, so 注册账号 does not also match a longer
// caption.
std::string button(const std::string& text) {
    return "//div[@data-section='account']//button[normalize-space()='" + text + "']";
}

// Builds a script expression for wait_until. The XPath is placed in a double-quoted script string,
// so it may use only single quotes. Result type 9 asks for the first matching node. A missing node
// yields undefined, which is not true, so the wait goes on instead of throwing.
std::string enabled(const std::string& xpath) {
    return "document.evaluate(\"" + xpath +
           "\", document, null, 9, null).singleNodeValue?.matches(':enabled') === true";
}

// Permission bits of a file, or 0 when stat fails, so a missing file also fails a comparison with
// 0600. The mask drops the file type: a regular file's 0100600 becomes 0600.
unsigned mode_of(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// The pairing files under the accounts directory (the test knows no device id to derive it).
std::vector<std::filesystem::path> pairing_files(const std::filesystem::path& app_data) {
    std::vector<std::filesystem::path> out;
    std::error_code error;
    // With the error code overloads a missing accounts directory gives the end iterator at once,
    // and a failed step ends the walk. Either way the caller gets the list found so far, possibly
    // empty, and no exception.
    for (auto it = std::filesystem::recursive_directory_iterator(app_data / "accounts", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() == "lan-sync.dpapi") out.push_back(it->path());
    }
    return out;
}

// Clicks `xpath` and answers "seen" when the page showed the reopening note, "ended" when the
// program went away before the driver could say so (the restart can outrun the script's
// answer), or else the page's text after 20 seconds.
std::string click_and_see_reopening(AppSession& app, const std::string& xpath) {
    try {
        // The observer is set up before the click, so a note that shows only briefly is still
        // caught. The timer looks once more after 20 seconds and otherwise hands back the page's
        // text, which then becomes the failure message.
        const json answer = app.execute_async(
            "const target = document.evaluate(arguments[0], document, null, 9, "
            "null).singleNodeValue;\n"
            "const seen = () => document.body.textContent.includes(arguments[1]);\n"
            "new MutationObserver(() => { if (seen()) done('seen'); })"
            ".observe(document.body, {subtree: true, childList: true, characterData: true});\n"
            "target.click();\n"
            "setTimeout(() => done(seen() ? 'seen' : document.body.textContent), 20000);",
            json::array({xpath, kReopening}));
        return answer.is_string() ? answer.get<std::string>() : answer.dump();
    } catch (const std::exception& ended) {
        // A driver error counts as the expected restart only if the program really ends within 20
        // seconds. Otherwise the error text is returned and fails the check in the caller.
        return app.program_ended(20s) ? "ended" : ended.what();
    }
}

bool seen_or_ended(const std::string& outcome) { return outcome == "seen" || outcome == "ended"; }

// The label carries the account state, such as 账号：未登录 or 账号：小明, so waiting for the button also
// checks which account the program started with.
void open_account_settings(AppSession& app, const std::string& account_label) {
    const std::string account = "//button[@aria-label='" + account_label + "']";
    wait_until(app, enabled(account), 20s);
    click(app, account);
}

TEST(AccountSection, RegistersThenSignsOutEachFollowedByARestart) {
    fakes::HttpsFake fake;
    fake.start();
    fake.respond_with([](const fakes::LoggedRequest& request) -> std::optional<fakes::Reply> {
        if (request.target == fakes::kRegisterPath) {
            const json body = json::parse(request.body, nullptr, false);
            // The device id is taken from the request and put into the reply. A body that is not a
            // JSON object gives an empty id instead of an exception inside the fake.
            const std::string device = body.is_object() ? body.value("deviceId", "") : "";
            return fakes::account_reply(201, fakes::session_body(U, device, T, E));
        }
        if (request.target == fakes::kLogoutPath) return fakes::account_reply(204);
        return std::nullopt;
    });
    // Declared after the fake, so the program's session is destroyed first, while the service it
    // talks to still exists.
    AppSession app([&](e2e::TempHome& home) { home.set_account_base_url(fake.base_url()); });
    const auto app_data = app.home().app_data_directory();

    open_account_settings(app, "账号：未登录");
    wait_until(app, enabled(button("注册账号")));
    click(app, button("注册账号"));
    type_text(app, field("昵称"), "小明");
    type_text(app, field("邮箱"), "a@b.c");
    type_text(app, field("密码"), "secret12");
    click(app, "//div[@data-section='account']//summary[normalize-space()='高级连接设置']");
    // Emptied first, so that the fake's address is all the field holds.
    e2e::clear_field(app, field("账号服务地址"));
    type_text(app, field("账号服务地址"), fake.base_url());
    // The certificate is set in one step by script. Assigning a value fires no event by itself, so
    // a bubbling input event is sent for the page to notice the change.
    app.execute(
        "const area = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
        "area.value = arguments[1];"
        "area.dispatchEvent(new Event('input', {bubbles: true}));",
        json::array({field("服务证书（可选）", "textarea"), fake.ca_pem()}));
    const std::string registered_outcome = click_and_see_reopening(app, button("注册并登录"));
    EXPECT_TRUE(seen_or_ended(registered_outcome)) << registered_outcome;
    // An assertion and not an expectation, because the restart below needs the first program to be
    // gone.
    ASSERT_TRUE(app.ended_by_restart(30s));

    const auto registered = fakes::requests_to(fake, fakes::kRegisterPath);
    ASSERT_EQ(registered.size(), 1u);
    const json body = json::parse(registered[0].body);
    EXPECT_EQ(body.value("displayName", ""), "小明");
    EXPECT_EQ(body.value("email", ""), "a@b.c");
    EXPECT_EQ(body.value("password", ""), "secret12");
    // 36 is the length of a hyphenated UUID like U: 32 hex digits and 4 hyphens.
    EXPECT_EQ(body.value("deviceId", "").size(), 36u);

    app.restart();
    open_account_settings(app, "账号：小明");
    wait_until(app,
               "document.querySelector(\"[data-section='account']\")?.textContent"
               ".includes('个人资料') === true");
    EXPECT_EQ(mode_of(app_data / "active-account.json"), 0600u);
    const auto pairings = pairing_files(app_data);
    ASSERT_EQ(pairings.size(), 1u);
    EXPECT_EQ(mode_of(pairings[0]), 0600u);
    // The pairing file must not hold the token as plain text.
    EXPECT_EQ(e2e::read_text(pairings[0]).find(T), std::string::npos);

    wait_until(app, enabled(button("退出登录")));
    const std::string signed_out_outcome = click_and_see_reopening(app, button("退出登录"));
    EXPECT_TRUE(seen_or_ended(signed_out_outcome)) << signed_out_outcome;
    ASSERT_TRUE(app.ended_by_restart(30s));
    const auto signed_out = fakes::requests_to(fake, fakes::kLogoutPath);
    ASSERT_EQ(signed_out.size(), 1u);
    // The program was restarted since registration, so the token sent here had to be recovered
    // from what it stored.
    EXPECT_EQ(signed_out[0].header("Authorization"), "Bearer " + T);

    app.restart();
    open_account_settings(app, "账号：未登录");
    EXPECT_FALSE(std::filesystem::exists(app_data / "active-account.json"));
    // The path was noted before signing out; the pairing has to go together with the active
    // account file.
    EXPECT_FALSE(std::filesystem::exists(pairings[0]));
}

// An account file whose user id is not valid: the window opens signed out on the data
// directory's workspace, the section says why and where the file is, and the file stays.
TEST(AccountSection, ADamagedAccountFileOpensSignedOutAndSaysSo) {
    const std::string damaged =
        R"({"baseUrl":"https://a","expiresAt":"x","user":{"id":"abc","email":"e","displayName":"d"}})";
    AppSession app([&](e2e::TempHome& home) {
        std::filesystem::create_directories(home.app_data_directory());
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the callback returns.
        std::ofstream(home.app_data_directory() / "active-account.json", std::ios::binary)
            << damaged;
    });
    const auto file = app.home().app_data_directory() / "active-account.json";
    open_account_settings(app, "账号：未登录");
    // Held as json so that dump() below yields a quoted and escaped string, ready to stand in the
    // script even if the path has special characters.
    const json said = "账户文件无法读取，已以未登录状态打开。" + file.string();
    wait_until(app,
               "document.querySelector(\"[data-section='account']\")?.textContent"
               ".includes(" +
                   said.dump() + ") === true");
    EXPECT_TRUE(app.execute("return document.evaluate(arguments[0], document, null, 9, "
                            "null).singleNodeValue !== null;",
                            json::array({button("登录账号")}))
                    .get<bool>());
    // Byte for byte the same, so the program neither repaired nor rewrote the file.
    EXPECT_EQ(e2e::read_text(file), damaged);
    EXPECT_TRUE(std::filesystem::exists(app.home().app_data_directory() / "tavrin.db"));
    EXPECT_FALSE(std::filesystem::exists(app.home().app_data_directory() / "accounts"));
}

}  // namespace
