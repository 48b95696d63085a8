// The release check and the download page against the loopback account service, through the
// commands as the page calls them.
#include "accounts/release.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "accounts/account_client.h"
#include "accounts/account_files.h"
#include "app/app_fixture.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "fakes/service_environment.h"
#include "payload/payload.h"

namespace {

const std::string U = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string S(64, 'A');

class ReleaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_.start();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_config_ = old;
        ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    }
    void TearDown() override {
        state_.reset();
        if (saved_config_) {
            ::setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }
    std::filesystem::path data() const { return home_.path() / "data"; }

    // Signed in at the fake, whose CA the pairing holds.
    void sign_in(const std::string& base) {
        const ActiveAccount account{base, User{U, "a@b.c", "阿"}, "2030-01-01T00:00:00Z"};
        ASSERT_TRUE(
            save_account_file(data() / "active-account.json", payload::write_text(account)));
        Pairing pairing{base, U, U, "token-0123456789abcdefghij", fake_.ca_pem()};
        auto blob = protect_account_secret(pairing_text(pairing));
        ASSERT_TRUE(blob);
        ASSERT_TRUE(
            save_account_file(*account_directory(data(), account) / "lan-sync.dpapi", *blob));
    }
    AppState& start(std::string default_base = "") {
        fakes::LoopbackServices environment(default_base);
        auto ready = setup_app(AppDirectories{data(), home_.path() / "logs"});
        EXPECT_TRUE(ready) << (ready ? "" : ready.error());
        state_ = std::move(*ready);
        state_->accounts.open_download = [this](const std::string& address) {
            opened_.push_back(address);
            return opener_works_;
        };
        return *state_;
    }
    std::string call(const std::string& name, const std::string& args = "{}") {
        auto answer = dispatch_and_wait(*state_, name, args);
        EXPECT_TRUE(answer.handled);
        return answer.result ? *answer.result : answer.result.error();
    }
    std::string check_with(const fakes::Reply& reply) {
        fake_.script("/app/release", {reply});
        return call("app_release_check");
    }

    fakes::HttpsFake fake_;
    TempDirectory home_;
    std::optional<std::string> saved_config_;
    std::unique_ptr<AppState> state_;
    std::vector<std::string> opened_;
    bool opener_works_ = true;
};

fakes::Reply feed(std::string body, int status = 200) {
    fakes::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

std::string with_version(const std::string& version) {
    return R"({"version":")" + version + R"(","minimumVersion":"1.0.0"})";
}

TEST_F(ReleaseTest, FeedRepliesAndTheirAnswers) {
    sign_in(fake_.base_url());
    start();
    EXPECT_EQ(check_with(feed("", 404)), R"({"current":"1.0.1","release":null})");
    EXPECT_EQ(check_with(feed("{}", 500)), "暂时无法检查更新。");
    fakes::Reply moved = feed("", 302);
    moved.headers = {{"Location", "/app/elsewhere"}};
    EXPECT_EQ(check_with(moved), "暂时无法检查更新。");

    EXPECT_EQ(
        check_with(feed(
            R"({"version":"1.2.3","minimumVersion":"000001.0.999999","windows":{"url":"HTTPS://Dl.Example.TEST","sha256":")" +
            S + R"("}})")),
        R"({"current":"1.0.1","release":{"android":null,"minimumVersion":"000001.0.999999","notes":"","publishedAt":null,"version":"1.2.3","windows":{"sha256":")" +
            S + R"(","url":"https://dl.example.test/"}}})");

    for (const std::string bad :
         {"1.2", "1.2.3.4", "1..3", "1.2.3-beta", "1234567.0.0", "v1.2.3", " 1.2.3", ""}) {
        EXPECT_EQ(check_with(feed(with_version(bad))), "更新信息无效。") << bad;
    }
    for (const std::string body : {"[]", R"("x")", "nope"}) {
        EXPECT_EQ(check_with(feed(body)), "更新信息无效。") << body;
    }
    const std::string notes4000 = [] {
        std::string s;
        for (int i = 0; i < 4000; ++i) s += "汉";
        return s;
    }();
    EXPECT_EQ(check_with(feed(R"({"version":"1.0.0","minimumVersion":"1.0.0","notes":")" +
                              notes4000 + "x\"}")),
              "更新信息无效。");
    EXPECT_EQ(check_with(feed(R"({"version":"1.0.0","minimumVersion":"1.0.0","notes":"x","pad":")" +
                              std::string(1024 * 1024, ' ') + "\"}")),
              "更新信息无效。");
    auto accepted = payload::parse_json_text(check_with(
        feed(R"({"version":"1.0.0","minimumVersion":"1.0.0","notes":")" + notes4000 + R"("})")));
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)["release"]["notes"], notes4000);
    EXPECT_EQ(
        check_with(
            feed(R"({"version":"1.0.0","minimumVersion":"1.0.0","notes":5,"publishedAt":5})")),
        R"({"current":"1.0.1","release":{"android":null,"minimumVersion":"1.0.0","notes":"","publishedAt":null,"version":"1.0.0","windows":null}})");

    const std::vector<std::string> bad_entries = {
        R"({"url":"http://h/x","sha256":")" + S + "\"}",
        R"({"url":"https://u@h/x","sha256":")" + S + "\"}",
        R"({"url":"x","sha256":")" + S + "\"}",
        R"({"url":"https://h/x","sha256":")" + S.substr(1) + "\"}",
        R"({"url":"https://h/x","sha256":")" + S.substr(1) + "g\"}",
        R"("x")",
    };
    for (const std::string& entry : bad_entries) {
        auto answer = payload::parse_json_text(check_with(
            feed(R"({"version":"1.0.0","minimumVersion":"1.0.0","publishedAt":"p","windows":)" +
                 entry + R"(,"android":{"url":"https://a.test/x","sha256":")" + S + "\"}}")));
        ASSERT_TRUE(answer) << entry;
        EXPECT_TRUE((*answer)["release"]["windows"].is_null()) << entry;
        EXPECT_EQ((*answer)["release"]["publishedAt"], "p");
        EXPECT_EQ((*answer)["release"]["android"]["url"], "https://a.test/x");
    }

    for (const auto& request : fake_.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/app/release");
        EXPECT_EQ(request.header("Authorization"), "");
    }
}

TEST_F(ReleaseTest, WithoutAnAccountTheDefaultAddressWithoutACa) {
    start(fake_.base_url());
    fake_.script("/app/release", {feed("", 404)});
    EXPECT_EQ(call("app_release_check"), "暂时无法检查更新。");  // the fake's CA is not trusted
    EXPECT_EQ(call("account_status"),
              R"({"baseUrl":")" + fake_.base_url() + R"(","expiresAt":null,"user":null})");
}

TEST_F(ReleaseTest, NoServiceAnswers) {
    sign_in(fake_.base_url());
    start();
    fake_.stop();
    EXPECT_EQ(call("app_release_check"), "暂时无法检查更新。");
}

TEST_F(ReleaseTest, DownloadPageOnlyOnTheServiceHostAndPort) {
    sign_in(fake_.base_url());
    start();
    const std::string p = std::to_string(fake_.port());
    const std::string good = "https://127.0.0.1:" + p + "/dl/t.bin";
    EXPECT_EQ(call("app_release_open", R"({"url":")" + good + "\"}"), "null");
    EXPECT_EQ(opened_, std::vector<std::string>{good});
    for (const std::string& bad :
         {"https://localhost:" + p + "/dl/t.bin", std::string("https://127.0.0.1:1/x"),
          "http://127.0.0.1:" + p + "/x", "https://u:p@127.0.0.1:" + p + "/x",
          std::string("nope")}) {
        EXPECT_EQ(call("app_release_open", R"({"url":")" + bad + "\"}"), "下载地址无效。") << bad;
    }
    EXPECT_EQ(opened_.size(), 1u);
    opener_works_ = false;
    EXPECT_EQ(call("app_release_open", R"({"url":")" + good + "\"}"), "无法打开下载页面。");

    EXPECT_EQ(validate_download_url("https://h.test", "HTTPS://H.test:443/x"), "https://h.test/x");
    EXPECT_EQ(validate_download_url("https://h.test:443", "https://h.test/x"), "https://h.test/x");
    EXPECT_FALSE(validate_download_url("gopher://h", "https://h/x"));
    EXPECT_FALSE(validate_download_url("nope", "https://h/x"));
}

TEST_F(ReleaseTest, TheLockServesInArrivalOrderAndStatusNeverWaits) {
    sign_in(fake_.base_url());
    start();
    fake_.script("/app/release", {feed("", 404)});
    fake_.hold();
    std::vector<std::string> order;
    std::mutex order_mutex;
    auto launch = [&](const std::string& name) {
        std::promise<void> done;
        auto finished = done.get_future();
        const bool handled =
            invoke_dispatch(*state_, "app_release_check", "{}",
                            [&, name, done = std::make_shared<std::promise<void>>(std::move(done))](
                                CommandResult) mutable {
                                std::lock_guard lock(order_mutex);
                                order.push_back(name);
                                done->set_value();
                            });
        EXPECT_TRUE(handled);
        return finished;
    };
    auto wait_for_requests = [&](std::size_t n) {
        for (int i = 0; i < 500 && fake_.requests().size() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fake_.requests().size();
    };
    auto first = launch("first");
    ASSERT_EQ(wait_for_requests(1), 1u);
    // The first holds the lock across its request: the status still answers at once.
    EXPECT_EQ(call("account_status").rfind(R"({"baseUrl":")" + fake_.base_url(), 0), 0u);
    auto second = launch("second");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto third = launch("third");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fake_.requests().size(), 1u);  // the others wait for the lock, not for the fake
    fake_.release();
    first.wait();
    second.wait();
    third.wait();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(fake_.requests().size(), 3u);
}

TEST_F(ReleaseTest, AccountClientTrustAndItsTexts) {
    EXPECT_EQ(build_account_http_client("garbage").error(), "服务证书无效。");
    EXPECT_EQ(AccountState{}.default_base_url, "https://account.tavrin.app");
    fake_.script("/app/release", {feed("", 404)});
    auto request = account_request("GET", fake_.base_url() + "/app/release");
    EXPECT_EQ(build_account_http_client(fake_.ca_pem())->send(request).status, 404);
    EXPECT_EQ(build_account_http_client("")->send(request).outcome, HttpsReply::Outcome::no_reply);
}

TEST(ReleaseCommands, WaitOnTheNetworkWorkersNotTheCommandWorkers) {
    for (const char* name : {"app_release_check", "app_release_open"}) {
        ASSERT_NE(select_command(name), nullptr);
        EXPECT_TRUE(select_command(name)->waits_on_network) << name;
    }
    EXPECT_FALSE(select_command("capture_task")->waits_on_network);
}

TEST(AccountBaseSetting, OnlyANormalisedHttpsAddress) {
    EXPECT_EQ(account_base_url_setting("https://127.0.0.1:8443"), "https://127.0.0.1:8443");
    for (const std::string bad :
         {"http://127.0.0.1:8443", "https://127.0.0.1:8443/x", "https://127.0.0.1:8443/",
          "https://A.test", "https://a.test:443", "https://u@a.test", "nope", ""}) {
        EXPECT_FALSE(account_base_url_setting(bad)) << bad;
    }
    TempDirectory home;
    ::setenv("TAVRIN_ACCOUNT_BASE_URL", "http://127.0.0.1:9", 1);
    auto refused = setup_app(AppDirectories{home.path() / "data", home.path() / "logs"});
    ::unsetenv("TAVRIN_ACCOUNT_BASE_URL");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("TAVRIN_ACCOUNT_BASE_URL"), std::string::npos);
}

}  // namespace
