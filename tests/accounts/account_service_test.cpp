// Signing in, registering, signing out and changing the password against the loopback account
// service, through the commands as the page calls them.
#include "accounts/account_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "accounts/account_client.h"
#include "app/app_fixture.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "fakes/account_service.h"
#include "fakes/service_environment.h"
#include "payload/payload.h"

namespace {

using fakes::account_reply;
using fakes::requests_to;
using fakes::session_body;

// U and D contain letters, so a change of letter case gives a different string; SessionChecks
// depends on that for D.
const std::string U = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string D = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// 32 + 32 = 64 characters. SessionChecks cuts this to 63 and extends it to 65 to step just outside
// the accepted length.
const std::string T = std::string(32, 'a') + std::string(32, 'Z');
const std::string E = "2030-01-01T00:00:00Z";
// The answer of the local check. Its wording differs from the answer to a 400 of the service, so a
// test can tell which side refused the input.
const std::string kInvalid = "请填写有效账号信息；密码需为 6–128 个字符。";

// The defaults make a valid login, and a test names just the members it changes; designated
// initialisers have to follow the declared order. The spaces around the e-mail and the display
// name are there to be trimmed, which RequestBodies checks.
struct LoginInput {
    std::string mode = "login";
    std::string base_url{};  // the fake's when empty
    std::string email = " a@b.c ";
    std::string password = "secret1";
    std::string display_name = " 小明 ";
    // Optional because an empty CA is an input of its own: it asks for the CA of an earlier
    // pairing, while none stands for the fake's.
    std::optional<std::string> ca_pem{};  // the test CA when none
};

// A file that can't be opened reads as an empty string, so a test that cares whether the file
// exists has to check that separately.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own HTTPS fake, temporary directory and configuration directory. The program
// is not started in SetUp, because what it reads at start, such as the active account, has to be
// on disk before start() is called.
class AccountServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_.start();
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_config_ = old;
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    }
    // The program goes first, while its directories and the changed environment are still in
    // place. A variable that was not set before is removed again rather than set to an empty
    // value.
    void TearDown() override {
        state_.reset();
        if (saved_config_) {
            ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::filesystem::path data() const { return home_.path() / "data"; }
    ActiveAccount account(const std::string& base) const {
        return ActiveAccount{base, User{U, "a@b.c", "小明"}, E};
    }
    // Built from U, so it gives U's directory at that address; a test with another user has to
    // work out the directory itself.
    std::filesystem::path own_directory(const std::string& base) const {
        return *account_directory(data(), account(base));
    }
    // Follows the steps of text, protection and saving that unprotect_pairing undoes. Owner,
    // device and token are fixed to U, D and T; just the address and the CA vary. The ASSERT
    // macros need the void return type and leave this helper, not the calling test.
    void write_pairing(const std::filesystem::path& file, const std::string& base,
                       const std::string& ca) {
        auto blob = protect_account_secret(pairing_text(Pairing{base, U, D, T, ca}));
        ASSERT_TRUE(blob);
        ASSERT_TRUE(save_account_file(file, *blob));
    }
    // Signed in at `base` before the start, the pairing holding `ca`.
    void signed_in(const std::string& base, const std::string& ca) {
        // This just writes files. A program already running keeps the account it started with, so
        // a test has to call start() afterwards.
        ASSERT_TRUE(
            save_account_file(data() / "active-account.json", payload::write_text(account(base))));
        write_pairing(own_directory(base) / "lan-sync.dpapi", base, ca);
    }
    // Fixes the device id that the sign-in requests carry, so that a scripted session naming D
    // matches it.
    void known_device() { ASSERT_TRUE(save_account_file(data() / "account-device.txt", D)); }

    AppState& start() {
        // A local object, so it covers the setup and is gone when start() returns.
        fakes::LoopbackServices environment(fake_.base_url());
        auto ready = setup_app(AppDirectories{data(), home_.path() / "logs"});
        EXPECT_TRUE(ready) << (ready ? "" : ready.error());
        // The new program is set up before this assignment releases an old one. Tests that restart
        // therefore reset state_ first, so that two programs do not share the data directory.
        state_ = std::move(*ready);
        return *state_;
    }
    // Puts result and error into one string, so tests compare both in the same way: "null" is
    // success without a value, other texts are the message shown for a failure.
    std::string call(const std::string& name, const std::string& args = "{}") {
        auto answer = dispatch_and_wait(*state_, name, args);
        EXPECT_TRUE(answer.handled);
        return answer.result ? *answer.result : answer.result.error();
    }
    std::string login_args(const LoginInput& in) const {
        const payload::Json login = {
            {"mode", in.mode},
            {"baseUrl", in.base_url.empty() ? fake_.base_url() : in.base_url},
            {"email", in.email},
            {"password", in.password},
            {"displayName", in.display_name},
            {"caPem", in.ca_pem ? *in.ca_pem : fake_.ca_pem()}};
        return payload::Json{{"login", login}}.dump();
    }
    std::string authenticate(const LoginInput& in = {}) {
        return call("account_authenticate", login_args(in));
    }
    std::string change(const std::string& current, const std::string& next) {
        return call("account_change_password",
                    payload::Json{{"change", {{"currentPassword", current}, {"newPassword", next}}}}
                        .dump());
    }
    // Every file under the data directory with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        // Iterating over a missing directory would throw, and a test may ask before anything was
        // written.
        if (!std::filesystem::exists(data())) return out;
        for (auto& entry : std::filesystem::recursive_directory_iterator(data())) {
            if (!entry.is_regular_file()) continue;
            const std::string name = std::filesystem::relative(entry.path(), data()).string();
            // Leaves out the databases and all paths containing "workspace", so that comparing two
            // snapshots shows changes to the account files and not the program's other writing.
            // The map keeps the names sorted, which gives file_names() a fixed order.
            if (name.ends_with(".db") || name.find("workspace") != std::string::npos) continue;
            out[name] = read_file(entry.path());
        }
        return out;
    }
    std::vector<std::string> file_names() const {
        std::vector<std::string> out;
        for (auto& [name, bytes] : files()) out.push_back(name);
        return out;
    }
    // Scripts both paths, so a test need not care about the mode. One scripted reply serves
    // several requests: InputRefusedBeforeAnyRequestOrFile sends three sign-ins after a single
    // call.
    void answer_sign_in(const fakes::Reply& reply) {
        fake_.script(fakes::kLoginPath, {reply});
        fake_.script(fakes::kRegisterPath, {reply});
    }

    fakes::HttpsFake fake_;
    TempDirectory home_;
    std::optional<std::string> saved_config_;
    // Declared last and so destroyed first, before the directory and the fake it works with.
    std::unique_ptr<AppState> state_;
};

// The string constructor repeats single bytes, while a character such as 名 takes three: 61 of them
// are 61 characters but 183 bytes.
std::string repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

TEST_F(AccountServiceTest, InputRefusedBeforeAnyRequestOrFile) {
    start();
    // If a request did slip through, the 400 would bring a text other than kInvalid, so the answer
    // would show it as well as the request count.
    answer_sign_in(account_reply(400));
    struct Case {
        std::string name;
        LoginInput in;
        std::string answer;
    };
    // The sizes lie one past each limit: 251 + 4 = 255 for the e-mail, 65536 + 1 for the CA. The
    // display name is checked in login mode too, although the login request does not carry it.
    const std::vector<Case> cases = {
        {"mode Login", {.mode = "Login"}, kInvalid},
        {"password of 5", {.password = "12345"}, kInvalid},
        {"password of 129", {.password = std::string(129, 'p')}, kInvalid},
        {"name of 61 in login", {.display_name = repeat("名", 61)}, kInvalid},
        {"ca of 65537", {.ca_pem = std::string(65537, 'c')}, kInvalid},
        {"email of 255", {.email = std::string(251, 'e') + "@b.c"}, kInvalid},
        {"path", {.base_url = fake_.base_url() + "/x"}, std::string(kBaseUrlInvalid)},
        {"not a url", {.base_url = "not a url"}, std::string(kBaseUrlMissing)},
        {"blank url", {.base_url = "  "}, std::string(kBaseUrlMissing)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authenticate(c.in), c.answer) << c.name;
    }
    EXPECT_TRUE(fake_.requests().empty());
    // Not even the device file exists yet, so the device id is created after the local check has
    // passed.
    EXPECT_TRUE(file_names().empty());

    // Passing the local check: six Chinese characters (18 bytes), a name of 60, an empty e-mail.
    EXPECT_EQ(authenticate({.password = "六个汉字密码", .display_name = repeat("名", 60)}),
              "账号信息无效，密码需为 6-128 个字符。");
    EXPECT_EQ(authenticate({.email = ""}), "账号信息无效，密码需为 6-128 个字符。");
    // 250 + 4 = 254 bytes is the longest e-mail that still reaches the service.
    EXPECT_EQ(authenticate({.email = std::string(250, 'e') + "@b.c"}),
              "账号信息无效，密码需为 6-128 个字符。");
    // Just the three sign-ins above got through. The device id stays on disk although the service
    // refused each of them.
    EXPECT_EQ(requests_to(fake_, fakes::kLoginPath).size(), 3u);
    EXPECT_EQ(file_names(), std::vector<std::string>{"account-device.txt"});
}

TEST_F(AccountServiceTest, BaseAddresses) {
    const std::string base = fake_.base_url();
    // The ideographic space U+3000 counts as blank, and it has to go before the slash can be seen
    // as the last character.
    EXPECT_EQ(normalise_account_base_url("  " + base + "/\u3000"), base);
    // The host is put in lower case and the default port dropped, so different spellings of one
    // service give one address.
    EXPECT_EQ(normalise_account_base_url("https://EXAMPLE.test:443/"), "https://example.test");
    EXPECT_EQ(normalise_account_base_url("\thttps://example.test\n"), "https://example.test");
    // A question mark with nothing after it already counts as a query and is refused.
    for (const std::string& bad : std::vector<std::string>{
             base + "/x", base + "/?q=1", base + "/#f", base + "/?",
             std::string("https://u@127.0.0.1:1"), std::string("https://u:p@127.0.0.1:1"),
             std::string("http://127.0.0.1:1"), std::string("ftp://example.test/")}) {
        EXPECT_EQ(normalise_account_base_url(bad).error(), kBaseUrlInvalid) << bad;
    }
    // Text without a scheme counts as a missing address, while the addresses above have a scheme
    // but an unaccepted form.
    for (const std::string missing : {"not a url", "", "example.test"}) {
        EXPECT_EQ(normalise_account_base_url(missing).error(), kBaseUrlMissing) << missing;
    }
}

TEST_F(AccountServiceTest, SignInStatusesAndTransportFailures) {
    start();
    const std::vector<std::pair<int, std::string>> statuses = {
        {400, "账号信息无效，密码需为 6-128 个字符。"},
        {401, "邮箱或密码不正确。"},
        {409, "该邮箱已注册，请登录。"},
        {429, "尝试次数过多，请稍后重试。"},
        {500, "账号服务暂不可用，请稍后重试。"},
    };
    // The error in the body is unknown on purpose: for signing in, the status alone selects the
    // answer, and it is the same in both modes.
    for (const auto& [status, answer] : statuses) {
        answer_sign_in(account_reply(status, R"({"error":"X"})"));
        EXPECT_EQ(authenticate(), answer) << status;
        EXPECT_EQ(authenticate({.mode = "register"}), answer) << status;
    }
    // A redirect is treated like a failure of the service. The count taken before the call shows
    // that exactly one request was sent.
    fakes::Reply moved = account_reply(302);
    moved.headers = {{"Location", "/auth/elsewhere"}};
    answer_sign_in(moved);
    const std::size_t before = fake_.requests().size();
    EXPECT_EQ(authenticate(), "账号服务暂不可用，请稍后重试。");
    EXPECT_EQ(fake_.requests().size(), before + 1);  // not followed

    EXPECT_EQ(authenticate({.ca_pem = "garbage"}), "服务证书无效。");
    // No earlier pairing exists here to supply a CA, so the fake's certificate can't be verified.
    // The answer is the same as for the stopped service below.
    EXPECT_EQ(authenticate({.ca_pem = ""}), "无法连接账号服务，请检查网络、服务地址和证书。");
    EXPECT_EQ(file_names(), std::vector<std::string>{"account-device.txt"});
    fake_.stop();
    EXPECT_EQ(authenticate(), "无法连接账号服务，请检查网络、服务地址和证书。");
}

TEST_F(AccountServiceTest, SessionChecks) {
    known_device();
    start();
    std::string upper = D;
    // The cast keeps toupper defined for a char with a negative value.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string session_invalid(kAccountSessionInvalid);
    const std::string reply_invalid(kAccountReplyInvalid);
    // The third token is again 63 + 1 = 64 characters, so its length is right and the control
    // character alone is at fault. The last body is a complete session whose extra member would be
    // skipped; the 1 MiB of padding takes it over the size limit. Its substr(1) drops the opening
    // brace to splice in the padding.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {session_body(U, D, T.substr(1), E), session_invalid},
        {session_body(U, D, T + "a", E), session_invalid},
        {session_body(U, D, T.substr(1) + "\x7f", E), session_invalid},
        {session_body(U, upper, T, E), session_invalid},
        {session_body("x", D, T, E), "账号标识无效。"},
        {R"({"user":{"id":")" + U + R"(","email":"a@b.c","displayName":null},"deviceId":")" + D +
             R"(","token":")" + T + R"(","expiresAt":")" + E + "\"}",
         reply_invalid},
        {R"({"user":{"id":")" + U + R"(","email":"a@b.c","displayName":"x"},"deviceId":")" + D +
             R"(","token":")" + T + "\"}",
         reply_invalid},
        {"nope", reply_invalid},
        {R"({"pad":")" + std::string(1024 * 1024, ' ') + "\"," + session_body(U, D, T, E).substr(1),
         reply_invalid},
    };
    for (const auto& [body, answer] : cases) {
        answer_sign_in(account_reply(200, body));
        // The cut keeps the padded body from filling the failure message.
        EXPECT_EQ(authenticate(), answer) << body.substr(0, 200);
        // A refused session must leave neither a pairing nor an active account behind.
        EXPECT_EQ(file_names(), std::vector<std::string>{"account-device.txt"});
    }
    // A 201 counts as success like a 200, and the session may arrive in array form.
    answer_sign_in(account_reply(
        201, R"([[")" + U + R"(","a@b.c","小明"],")" + D + R"(",")" + T + R"(",")" + E + R"("])"));
    EXPECT_EQ(authenticate(), "null");
    EXPECT_TRUE(std::filesystem::exists(data() / "active-account.json"));
}

TEST_F(AccountServiceTest, RequestBodies) {
    known_device();
    start();
    // The refusal is enough here: the requests are recorded, and no session has to be made up.
    answer_sign_in(account_reply(401));
    EXPECT_EQ(authenticate(), "邮箱或密码不正确。");
    EXPECT_EQ(authenticate({.mode = "register"}), "邮箱或密码不正确。");
    const auto login = requests_to(fake_, fakes::kLoginPath);
    const auto registration = requests_to(fake_, fakes::kRegisterPath);
    ASSERT_EQ(login.size(), 1u);
    ASSERT_EQ(registration.size(), 1u);
    // The e-mail has lost the spaces of the LoginInput default, and the display name is sent in
    // the registration alone.
    EXPECT_EQ(login[0].body, R"({"deviceId":")" + D + R"(","email":"a@b.c","password":"secret1"})");
    EXPECT_EQ(
        registration[0].body,
        R"({"deviceId":")" + D + R"(","displayName":"小明","email":"a@b.c","password":"secret1"})");
    for (const auto& request : {login[0], registration[0]}) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "");
    }
}

TEST_F(AccountServiceTest, SuccessLeavesThePairingAndTheActiveAccount) {
    known_device();
    start();
    const std::string before = call("account_status");
    answer_sign_in(account_reply(200, session_body(U, D, T, E)));
    // The address is given with spaces and a slash; the files checked below must hold the
    // normalised form.
    EXPECT_EQ(authenticate({.base_url = " " + fake_.base_url() + "/ "}), "null");

    const std::string base = fake_.base_url();
    const auto active_file = data() / "active-account.json";
    EXPECT_EQ(read_file(active_file),
              R"({"baseUrl":")" + base + R"(","user":{"id":")" + U +
                  R"(","email":"a@b.c","displayName":"小明"},"expiresAt":")" + E + "\"}");
    // The keyword is needed because a function named stat hides the struct of the same name.
    struct stat info {};
    ASSERT_EQ(::stat(active_file.c_str(), &info), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto pairing = unprotect_pairing(own_directory(base) / "lan-sync.dpapi");
    ASSERT_TRUE(pairing) << pairing.error();
    EXPECT_EQ(pairing->base_url, base);
    EXPECT_EQ(pairing->owner_id, U);
    EXPECT_EQ(pairing->device_id, D);
    EXPECT_EQ(pairing->token, T);
    EXPECT_EQ(pairing->ca_pem, fake_.ca_pem());
    EXPECT_EQ(call("account_status"), before);  // the account of the start until a restart
    // Neither the password nor the token is left in the clear in any file of the program.
    for (auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = read_file(entry.path());
        EXPECT_EQ(bytes.find("secret1"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(T), std::string::npos) << entry.path();
    }

    state_.reset();
    start();
    EXPECT_EQ(call("account_status"),
              R"({"baseUrl":")" + base + R"(","expiresAt":")" + E +
                  R"(","user":{"displayName":"小明","email":"a@b.c","id":")" + U + R"("}})");
    const std::string database = state_->database.database_file.string();
    // A match at position 0 means that the path starts with the directory. The added slash keeps a
    // sibling directory with a longer name from matching.
    EXPECT_EQ(database.rfind(own_directory(base).string() + "/", 0), 0u) << database;
}

TEST_F(AccountServiceTest, AnEmptyCaReusesTheCaOfAnEarlierPairingWithTheSameService) {
    known_device();
    const std::string base = fake_.base_url();
    const fakes::TestCertificates other = fakes::make_test_certificates();
    struct Case {
        // The order of choice under test: the active account's pairing first, then the one in the
        // accounts root, and that one just when its address is the same.
        std::string name;
        bool own = false;        // the active account's pairing holds the test CA
        std::string root_ca;     // the accounts root's pairing for `base`, if any
        std::string other_base;  // the root's pairing is for another base instead
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"own", true, "", "", "null"},
        {"root", false, fake_.ca_pem(), "", "null"},
        {"own wins", true, other.ca_pem, "", "null"},
        {"another base", false, fake_.ca_pem(), "https://127.0.0.1:1",
         "无法连接账号服务，请检查网络、服务地址和证书。"},
    };
    for (const Case& c : cases) {
        // Clears the pairings and the active account of the round before, but leaves
        // account-device.txt, so D stays the known device.
        std::filesystem::remove_all(data() / "accounts");
        std::filesystem::remove(data() / "lan-sync.dpapi");
        std::filesystem::remove(data() / "active-account.json");
        if (c.own) signed_in(base, fake_.ca_pem());
        if (!c.root_ca.empty()) {
            // The added slash makes the stored address differ as text from the one signed in to,
            // so the match has to compare normalised addresses.
            write_pairing(data() / "lan-sync.dpapi",
                          (c.other_base.empty() ? base : c.other_base) + "/", c.root_ca);
        }
        start();
        answer_sign_in(account_reply(200, session_body(U, D, T, E)));
        EXPECT_EQ(authenticate({.ca_pem = ""}), c.answer) << c.name;
        if (c.answer == "null") {
            auto pairing = unprotect_pairing(own_directory(base) / "lan-sync.dpapi");
            ASSERT_TRUE(pairing) << c.name;
            // The reused CA must be written into the new pairing as well. In "own wins" this also
            // shows that the root's other CA was not taken.
            EXPECT_EQ(pairing->ca_pem, fake_.ca_pem()) << c.name;
        }
        state_.reset();
    }
}

TEST_F(AccountServiceTest, SignOut) {
    const std::string base = fake_.base_url();
    const auto pairing_file = own_directory(base) / "lan-sync.dpapi";
    const auto active_file = data() / "active-account.json";

    signed_in(base, fake_.ca_pem());
    start();
    // A failing service must not keep the user signed in: both files have to go although the
    // answer is a 500.
    fake_.script(fakes::kLogoutPath, {account_reply(500, "x")});
    EXPECT_EQ(call("account_logout"), "null");
    const auto sent = requests_to(fake_, fakes::kLogoutPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + T);
    EXPECT_EQ(sent[0].body, "");
    EXPECT_FALSE(std::filesystem::exists(pairing_file));
    EXPECT_FALSE(std::filesystem::exists(active_file));

    // Nobody signed in at start, no file: nothing sent, nothing to delete.
    state_.reset();
    start();
    EXPECT_EQ(call("account_logout"), "null");
    // Still the one request from the first sign-out.
    EXPECT_EQ(requests_to(fake_, fakes::kLogoutPath).size(), 1u);

    // The running program started without an account, so the new files take effect with the
    // restart that follows.
    signed_in(base, fake_.ca_pem());
    state_.reset();
    start();
    // The fake stays stopped for the rest of the test; the remaining sign-outs do not depend on
    // its answer.
    fake_.stop();
    EXPECT_EQ(call("account_logout"), "null");
    EXPECT_FALSE(std::filesystem::exists(pairing_file));
    EXPECT_FALSE(std::filesystem::exists(active_file));

    signed_in(base, fake_.ca_pem());
    state_.reset();
    start();
    std::filesystem::remove(pairing_file);
    // A directory with a file in it stands where the pairing file was, so a plain removal fails.
    write_file(pairing_file / "kept", "x");
    EXPECT_EQ(call("account_logout"), "无法清除本机登录凭据。");
    // The pairing is removed first, and a failure there ends the sign-out with the active account
    // untouched.
    EXPECT_TRUE(std::filesystem::exists(active_file));

    std::filesystem::remove_all(pairing_file);
    write_pairing(pairing_file, base, fake_.ca_pem());
    // Now the second step fails instead. The program is not restarted, so it still acts on the
    // account it started with, and the pairing is gone by the time the error is reported.
    std::filesystem::remove(active_file);
    write_file(active_file / "kept", "x");
    EXPECT_EQ(call("account_logout"), "无法退出当前账号。");
    EXPECT_FALSE(std::filesystem::exists(pairing_file));
}

TEST_F(AccountServiceTest, TheAccountOfTheStartStaysTheOneSignedOut) {
    // Signed in at start as V; a sign-in as U in the same run leaves V's pairing, tells the
    // service nothing about V, and a sign-out afterwards acts on V.
    const std::string base = fake_.base_url();
    const std::string V = "9b2e8a47-3c1d-4f6e-8a5b-2d7c9e1f0a34";
    // Has the length of T but other characters, so the Authorization header shows whose token was
    // sent.
    const std::string TV = std::string(64, 'v');
    const ActiveAccount start_account{base, User{V, "v@b.c", "小红"}, E};
    // The fixture's helpers are tied to U, so V's directory and pairing are built by hand.
    const auto start_pairing = *account_directory(data(), start_account) / "lan-sync.dpapi";
    known_device();
    ASSERT_TRUE(save_account_file(data() / "active-account.json",
                                  payload::write_text(start_account)));
    auto blob = protect_account_secret(pairing_text(Pairing{base, V, D, TV, fake_.ca_pem()}));
    ASSERT_TRUE(blob);
    ASSERT_TRUE(save_account_file(start_pairing, *blob));
    start();

    answer_sign_in(account_reply(200, session_body(U, D, T, E)));
    EXPECT_EQ(authenticate(), "null");
    EXPECT_TRUE(std::filesystem::exists(start_pairing));
    EXPECT_TRUE(requests_to(fake_, fakes::kLogoutPath).empty());
    EXPECT_NE(read_file(data() / "active-account.json").find(U), std::string::npos);

    EXPECT_EQ(call("account_logout"), "null");
    const auto sent = requests_to(fake_, fakes::kLogoutPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + TV);
    EXPECT_FALSE(std::filesystem::exists(start_pairing));
    // The active account file goes even though it names U by now, while U's pairing below stays.
    EXPECT_FALSE(std::filesystem::exists(data() / "active-account.json"));
    EXPECT_TRUE(std::filesystem::exists(own_directory(base) / "lan-sync.dpapi"));
}

TEST_F(AccountServiceTest, PasswordChange) {
    start();
    EXPECT_EQ(change("secret1", "secret2"), "请先登录。");

    const std::string base = fake_.base_url();
    signed_in(base, fake_.ca_pem());
    state_.reset();
    start();
    const std::string length = "密码需为 6–128 个字符。";
    // The limits of 6 and 128 apply to the current password as well as to the new one.
    const std::vector<std::pair<std::string, std::string>> local = {
        {"12345", "secret2"},
        {"secret1", std::string(129, 'p')},
        {std::string(129, 'p'), "secret2"},
    };
    for (const auto& [current, next] : local) EXPECT_EQ(change(current, next), length) << current;
    EXPECT_EQ(change("secret1", "secret1"), "新密码不能与当前密码相同。");
    EXPECT_TRUE(requests_to(fake_, fakes::kPasswordPath).empty());

    // Neither a successful change nor a refused one may alter an account file; both are compared
    // with this snapshot.
    const auto before = files();
    fake_.script(fakes::kPasswordPath, {account_reply(204)});
    // Six characters in 18 bytes: the length is counted in characters, so this is the shortest
    // password accepted.
    EXPECT_EQ(change("secret1", "六个汉字密码"), "null");
    EXPECT_EQ(files(), before);
    const auto sent = requests_to(fake_, fakes::kPasswordPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + T);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].body, R"({"currentPassword":"secret1","newPassword":"六个汉字密码"})");

    // Unlike signing in, the error code in the body selects the answer. A 401 without a code gets
    // the general text, and so do an unknown code, a code that is not a string and a body that is
    // not JSON. The padded reply carries a known code, but its body is over the size limit, so the
    // code is not used.
    const std::vector<std::pair<fakes::Reply, std::string>> answers = {
        {account_reply(401, R"({"error":"INVALID_CREDENTIALS"})"),
         "当前密码不正确，或登录已失效。"},
        {account_reply(401), "暂时无法修改密码。"},
        {account_reply(429, R"({"error":"RATE_LIMITED"})"), "尝试次数过多，请稍后重试。"},
        {account_reply(403, R"({"error":"ACCOUNT_DISABLED"})"), "账号已停用。"},
        {account_reply(400, R"({"error":"PASSWORD_UNCHANGED"})"), "新密码不能与当前密码相同。"},
        {account_reply(400, R"({"error":"OTHER"})"), "暂时无法修改密码。"},
        {account_reply(400, R"({"error":7})"), "暂时无法修改密码。"},
        {account_reply(500, "<html>"), "暂时无法修改密码。"},
        {account_reply(
             400, R"({"error":"RATE_LIMITED","pad":")" + std::string(1024 * 1024, ' ') + "\"}"),
         "暂时无法修改密码。"},
    };
    for (const auto& [reply, answer] : answers) {
        fake_.script(fakes::kPasswordPath, {reply});
        EXPECT_EQ(change("secret1", "secret2"), answer) << reply.body.substr(0, 100);
    }
    EXPECT_EQ(files(), before);

    fake_.stop();
    EXPECT_EQ(change("secret1", "secret2"), "无法连接账号服务，请检查网络。");
    std::filesystem::remove(own_directory(base) / "lan-sync.dpapi");
    // The service is still stopped, yet the answer is about the pairing: it is read before a
    // connection is tried.
    EXPECT_EQ(change("secret1", "secret2"), "尚未配置局域网同步");
}

TEST_F(AccountServiceTest, SignInsStartedTogetherRunOneAfterTheOther) {
    start();
    answer_sign_in(account_reply(401));
    // Held requests are recorded but not answered until release(), which keeps the first sign-in
    // under way.
    fake_.hold();
    auto launch = [&] {
        // A promise can be moved but not copied. Sharing it lets the callback keep it after launch
        // has returned.
        auto done = std::make_shared<std::promise<std::string>>();
        EXPECT_TRUE(invoke_dispatch(
            *state_, "account_authenticate", login_args({}),
            [done](CommandResult result) { done->set_value(result ? *result : result.error()); }));
        return done->get_future();
    };
    // Polls for up to 500 × 10 ms = 5 s, then returns the count reached, so a timeout shows up in
    // the caller's assertion.
    auto wait_for_requests = [&](std::size_t n) {
        for (int i = 0; i < 500 && fake_.requests().size() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fake_.requests().size();
    };
    auto first = launch();
    // The first request has to arrive before the second sign-in starts, or the order of the two
    // would be open.
    ASSERT_EQ(wait_for_requests(1), 1u);
    auto second = launch();
    // Leaves the second sign-in time to send a request if nothing held it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake_.requests().size(), 1u);  // the second waits for the lock
    // Other commands must still answer while a sign-in waits on the service.
    EXPECT_EQ(call("account_status").rfind(R"({"baseUrl":)", 0), 0u);
    // Has to come before the calls to get(), which would otherwise block on replies still held.
    fake_.release();
    EXPECT_EQ(first.get(), "邮箱或密码不正确。");
    EXPECT_EQ(second.get(), "邮箱或密码不正确。");
    const auto sent = requests_to(fake_, fakes::kLoginPath);
    ASSERT_EQ(sent.size(), 2u);
    // No device was known at the start, so both sign-ins have to use the one id that was saved.
    const std::string device = read_file(data() / "account-device.txt");
    for (const auto& request : sent) {
        EXPECT_NE(request.body.find(R"("deviceId":")" + device + "\""), std::string::npos);
    }
}

// Needs no fixture, since it looks at the command table and runs no command.
TEST(AccountCommands, WaitOnTheNetworkWorkersAndWipeTheirPasswords) {
    for (const char* name : {"account_authenticate", "account_change_password", "account_logout"}) {
        // Stops the test on an unknown name, because the next line dereferences the entry.
        ASSERT_NE(select_command(name), nullptr);
        EXPECT_TRUE(select_command(name)->waits_on_network) << name;
    }
    // These two carry passwords in their arguments; account_logout is called without any, so it is
    // not checked here.
    EXPECT_TRUE(select_command("account_authenticate")->secret_arguments);
    EXPECT_TRUE(select_command("account_change_password")->secret_arguments);
}

}  // namespace
