// The AI gateway through the dispatcher, signed in at a loopback HTTPS service with its own CA:
// which requests pass, what the service sees, how its answers and failures come back, and that
// nothing is written and the token shows nowhere.
#include "ai_gateway/ai_gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "accounts/account_files.h"
#include "app/app_fixture.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "fakes/ai_run_model.h"
#include "fakes/service_environment.h"
#include "payload/payload.h"

namespace fs = std::filesystem;

namespace {

const std::string U = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string RUN = "6fa459ea-ee8a-3ca4-894e-db77e160355e";
const std::string TK = "tk-SECRET-0123456789abcdefghijkl";  // 32 bytes

std::string request_args(const std::string& method, const std::string& path,
                         const std::string& body_member = "") {
    return R"({"request":{"method":")" + method + R"(","path":")" + path + "\"" + body_member +
           "}}";
}

fakes::Reply answer(int status, std::string body) {
    fakes::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

std::map<fs::path, std::string> tree_of(const fs::path& root) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            files[entry.path()] = "<dir>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

class AiGatewayTest : public ::testing::Test {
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
    fs::path data() const { return home_.path() / "data"; }
    ActiveAccount account(const std::string& base) const {
        return ActiveAccount{base, User{U, "a@b.c", "阿"}, "2030-01-01T00:00:00Z"};
    }
    fs::path pairing_file(const std::string& base) const {
        return *account_directory(data(), account(base)) / "lan-sync.dpapi";
    }
    void sign_in_account(const std::string& base) {
        ASSERT_TRUE(
            save_account_file(data() / "active-account.json", payload::write_text(account(base))));
    }
    void save_pairing_text(const std::string& account_base, WipedText text) {
        auto blob = protect_account_secret(std::move(text));
        ASSERT_TRUE(blob);
        ASSERT_TRUE(save_account_file(pairing_file(account_base), *blob));
    }
    // Signed in at `base`, paired with `pairing` (by default the same address, U, TK and the
    // fake's CA).
    void sign_in(const std::string& base, std::optional<Pairing> pairing = std::nullopt) {
        sign_in_account(base);
        save_pairing_text(base, pairing_text(pairing.value_or(paired(base))));
    }
    Pairing paired(const std::string& base) const {
        return Pairing{base, U, "1b4e28ba-2fa1-11d2-883f-0016d3cca427", TK, fake_.ca_pem()};
    }
    void start() {
        state_.reset();
        fakes::LoopbackServices environment(fake_.base_url());
        auto ready = setup_app(AppDirectories{data(), home_.path() / "logs"});
        ASSERT_TRUE(ready) << (ready ? "" : ready.error());
        state_ = std::move(*ready);
    }
    std::string call(const std::string& args) {
        auto answer = dispatch_and_wait(*state_, "ai_gateway_request", args);
        EXPECT_TRUE(answer.handled);
        return keep(answer.result ? *answer.result : answer.result.error());
    }
    std::string get_status() { return call(request_args("GET", "/v1/ai/status")); }
    // Straight through the gateway with short limits (the command's own are fixed).
    std::string call_quick(const AiRequest& request) {
        auto answer = send_ai_gateway_request(
            state_->accounts, request,
            {std::chrono::milliseconds(300), std::chrono::milliseconds(600)});
        return keep(answer ? payload::write_json(*answer) : answer.error());
    }
    std::string keep(std::string text) {
        std::lock_guard lock(answers_mutex_);
        answers_ += text;
        return text;
    }

    fakes::HttpsFake fake_;
    TempDirectory home_;
    std::optional<std::string> saved_config_;
    std::unique_ptr<AppState> state_;
    std::mutex answers_mutex_;
    std::string answers_;  // every answer so far, to look for the token in
};

TEST_F(AiGatewayTest, RoutesAreCheckedFirstAndByteForByte) {
    start();  // nobody signed in
    EXPECT_EQ(call(request_args("GET", "/v1/ai/runs/x")), "不支持的 AI 请求。");
    EXPECT_EQ(get_status(), "请先登录账号，再使用 AI 规划。");

    std::string upper = RUN;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string cancel = "/v1/ai/runs/" + RUN + "/cancel";
    ASSERT_EQ(cancel.size(), 55u);
    const std::vector<std::pair<std::string, std::string>> passed = {
        {"POST", "/v1/ai/runs"},         {"POST", cancel},
        {"GET", "/v1/ai/status"},        {"GET", "/v1/ai/runs/" + RUN},
        {"GET", "/v1/ai/runs/" + upper},
    };
    for (const auto& [method, path] : passed) {
        EXPECT_TRUE(ai_gateway_route_allowed(method, path)) << method << " " << path;
        EXPECT_EQ(call(request_args(method, path)), "请先登录账号，再使用 AI 规划。") << path;
    }
    EXPECT_EQ(call(request_args("GET", "/v1/ai/status", R"(,"body":null)")),
              "请先登录账号，再使用 AI 规划。");

    std::string digits32 = RUN;
    std::erase(digits32, '-');
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"GET", "/v1/ai/runs/" + digits32},
        {"GET", "/v1/ai/runs/{" + RUN + "}"},
        {"GET", "/v1/ai/runs/" + RUN.substr(1)},
        {"POST", "/v1/ai/runs/" + RUN.substr(1) + "/cancel"},
        {"GET", "/v1/ai/runs/" + RUN + "/"},
        {"POST", cancel + "/"},
        {"GET", "/v1/ai/status/"},
        {"GET", "/v1/ai/status?x=1"},
        {"GET", "/v1/ai/runs/" + RUN.substr(0, 8) + "%2D" + RUN.substr(9)},
        {"GET", "/v1/ai/runs/" + RUN.substr(0, 8) + "x" + RUN.substr(9)},
        {"GET", "/v1/ai/runs/" + RUN.substr(0, 35) + "g"},
        {"GET", "/v1/ai/runs"},
        {"POST", "/v1/ai/status"},
        {"POST", "/v1/ai/runs/" + RUN},
        {"post", "/v1/ai/runs"},
        {"PUT", "/v1/ai/runs"},
        {"DELETE", "/v1/ai/runs/" + RUN},
    };
    for (const auto& [method, path] : refused) {
        EXPECT_FALSE(ai_gateway_route_allowed(method, path)) << method << " " << path;
        EXPECT_EQ(call(request_args(method, path)), "不支持的 AI 请求。") << method << " " << path;
    }
    EXPECT_EQ(call(request_args("GET", "/v1/ai/status", R"(,"body":{})")), "不支持的 AI 请求。");

    // Signed in, a refused request still reaches no service.
    sign_in(fake_.base_url());
    start();
    EXPECT_EQ(call(request_args("PUT", "/v1/ai/status")), "不支持的 AI 请求。");
    EXPECT_EQ(call(request_args("GET", "/v1/ai/status", R"(,"body":0)")), "不支持的 AI 请求。");
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(AiGatewayTest, RequestsAsTheServiceSeesThem) {
    sign_in(fake_.base_url() + "//", paired(fake_.base_url()));
    start();
    fake_.script("/v1/ai/runs", {answer(200, R"({"id":"r"})")});
    fake_.script("/v1/ai/status", {answer(200, R"({"enabled":true})")});
    EXPECT_EQ(call(request_args("POST", "/v1/ai/runs")), R"({"body":{"id":"r"},"status":200})");
    EXPECT_EQ(get_status(), R"({"body":{"enabled":true},"status":200})");
    EXPECT_EQ(call(request_args("POST", "/v1/ai/runs", R"(,"body":{"z":[1.5,"汉"],"a":null})")),
              R"({"body":{"id":"r"},"status":200})");

    const auto seen = fake_.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/v1/ai/runs");
    EXPECT_EQ(seen[0].body, "{}");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer " + TK);
    EXPECT_EQ(seen[0].headers.count("Expect"), 0u);

    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].target, "/v1/ai/status");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[1].headers.count("Content-Type"), 0u);
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer " + TK);

    EXPECT_EQ(seen[2].body, R"({"a":null,"z":[1.5,"汉"]})");
}

TEST_F(AiGatewayTest, AnswersOfAnyStatusArePassedOnAndOthersRefused) {
    sign_in(fake_.base_url());
    start();
    fakes::Reply moved = answer(302, R"({"moved":true})");
    moved.headers = {{"Location", "/v1/ai/runs"}};
    std::string nested(200, '[');
    nested += std::string(200, ']');
    fakes::Reply html = answer(502, "<html><body>Bad gateway</body></html>");
    html.content_type = "text/html";
    const std::vector<std::pair<fakes::Reply, std::string>> cases = {
        {answer(200, R"({"b":1,"a":[1.0]})"), R"({"body":{"a":[1.0],"b":1},"status":200})"},
        {answer(404, R"({"error":"AI_RUN_NOT_FOUND"})"),
         R"({"body":{"error":"AI_RUN_NOT_FOUND"},"status":404})"},
        {moved, R"({"body":{"moved":true},"status":302})"},
        {answer(500, R"({"error":{"code":"X","message":"m"}})"),
         R"({"body":{"error":{"code":"X","message":"m"}},"status":500})"},
        {html, "AI 服务响应无效，请确认服务已升级。"},
        {answer(204, ""), "AI 服务响应无效，请确认服务已升级。"},
        {answer(200, R"({"a":1)"), "AI 服务响应无效，请确认服务已升级。"},
        {answer(200, nested), "AI 服务响应无效，请确认服务已升级。"},
    };
    std::size_t sent = 0;
    for (const auto& [reply, expected] : cases) {
        fake_.script("/v1/ai/status", {reply});
        EXPECT_EQ(get_status(), expected) << reply.status << " " << reply.body.substr(0, 40);
        EXPECT_EQ(fake_.requests().size(), ++sent);  // a redirect is not followed
    }
}

TEST_F(AiGatewayTest, SizeAndTimeLimits) {
    sign_in(fake_.base_url());
    start();
    EXPECT_EQ(kAiGatewayLimits.connect, std::chrono::milliseconds(8000));
    EXPECT_EQ(kAiGatewayLimits.total, std::chrono::milliseconds(12000));

    // An answer body is a JSON text padded with blanks to the size wanted.
    auto body_of = [](std::size_t size) { return "{}" + std::string(size - 2, ' '); };
    for (const bool chunked : {false, true}) {
        for (const auto& [size, expected] : std::vector<std::pair<std::size_t, std::string>>{
                 {1048576, R"({"body":{},"status":200})"}, {1048577, "AI 服务结果过大。"}}) {
            fakes::Reply reply = answer(200, body_of(size));
            if (chunked) reply.chunks = {100000};
            fake_.script("/v1/ai/status", {reply});
            EXPECT_EQ(get_status(), expected) << size << (chunked ? " chunked" : "");
        }
    }

    // {"s":"…"} of exactly 131,072 bytes is sent; one byte more is not.
    fake_.script("/v1/ai/runs", {answer(200, "{}")});
    const std::size_t before = fake_.requests().size();
    auto post_of = [](std::size_t size) {
        return request_args("POST", "/v1/ai/runs",
                            R"(,"body":{"s":")" + std::string(size - 8, 'x') + "\"}");
    };
    EXPECT_EQ(call(post_of(131072)), R"({"body":{},"status":200})");
    ASSERT_EQ(fake_.requests().size(), before + 1);
    EXPECT_EQ(fake_.requests().back().body.size(), 131072u);
    EXPECT_EQ(call(post_of(131073)), "本次资料过多，请缩小范围。");
    EXPECT_EQ(fake_.requests().size(), before + 1);

    const AiRequest status{"GET", "/v1/ai/status", std::nullopt};
    fakes::Reply late = answer(200, "{}");
    late.delay = std::chrono::seconds(5);
    fake_.script("/v1/ai/status", {late});
    EXPECT_EQ(call_quick(status), "无法确认 AI 请求结果，请检查网络后恢复。");

    fakes::Reply stalled = answer(200, std::string(100, ' ') + "{}");
    stalled.chunks = {10};
    stalled.chunk_delay = std::chrono::seconds(5);
    fake_.script("/v1/ai/status", {stalled});
    EXPECT_EQ(call_quick(status), "读取 AI 服务结果失败，请恢复重试。");

    fakes::Reply cut = answer(200, std::string(98, ' ') + "{}");
    cut.close_after = 50;
    fake_.script("/v1/ai/status", {cut});
    EXPECT_EQ(get_status(), "读取 AI 服务结果失败，请恢复重试。");
}

TEST_F(AiGatewayTest, UnreachableServices) {
    fakes::SilentListener silent;
    const std::vector<std::string> bases = {
        "https://127.0.0.1:" + std::to_string(fakes::closed_port()),
        "https://127.0.0.1:" + std::to_string(silent.port())};
    for (const std::string& base : bases) {
        sign_in(base);
        start();
        EXPECT_EQ(call_quick({"GET", "/v1/ai/status", std::nullopt}),
                  "无法确认 AI 请求结果，请检查网络后恢复。")
            << base;
    }
}

TEST_F(AiGatewayTest, TrustOfTheServiceCertificate) {
    fake_.script("/v1/ai/status", {answer(200, "{}")});
    Pairing no_ca = paired(fake_.base_url());
    no_ca.ca_pem = "";
    sign_in(fake_.base_url(), no_ca);
    start();
    EXPECT_EQ(get_status(), "无法确认 AI 请求结果，请检查网络后恢复。");

    Pairing broken = paired(fake_.base_url());
    broken.ca_pem = "-----BEGIN CERTIFICATE-----\nxyz\n-----END CERTIFICATE-----";
    sign_in(fake_.base_url(), broken);
    start();
    const std::size_t seen = fake_.requests().size();
    EXPECT_EQ(get_status(), "服务证书无效。");
    EXPECT_EQ(fake_.requests().size(), seen);

    fakes::HttpsFake localhost_only(fakes::make_test_certificates({"localhost"}, {}));
    localhost_only.start();
    localhost_only.script("/v1/ai/status", {answer(200, "{}")});
    Pairing other = paired(localhost_only.base_url());
    other.ca_pem = localhost_only.ca_pem();
    sign_in(localhost_only.base_url(), other);
    start();
    EXPECT_EQ(get_status(), "无法确认 AI 请求结果，请检查网络后恢复。");
}

TEST_F(AiGatewayTest, AccountAndPairingTextsComeThroughUnchanged) {
    const std::string base = fake_.base_url();
    sign_in_account(base);
    start();
    EXPECT_EQ(get_status(), "尚未配置局域网同步");

    WipedText extra = pairing_text(paired(base));
    extra.text.insert(extra.text.size() - 1, R"(,"extra":1)");
    save_pairing_text(base, std::move(extra));
    EXPECT_EQ(get_status(), "配对文件无效");

    sign_in(base);
    {
        std::fstream blob(pairing_file(base), std::ios::in | std::ios::out | std::ios::binary);
        blob.seekg(40);
        char byte = 0;
        blob.get(byte);
        blob.seekp(40);
        blob.put(static_cast<char>(byte ^ 0x01));
    }
    EXPECT_EQ(get_status(), "无法解密配对，请使用当前 Windows 用户重新配对");

    Pairing plain_http = paired(base);
    plain_http.base_url = "http://127.0.0.1:" + std::to_string(fake_.port());
    sign_in(base, plain_http);
    EXPECT_EQ(get_status(), "需使用可信 HTTPS 服务配对");

    Pairing other_owner = paired(base);
    other_owner.owner_id = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    sign_in(base, other_owner);
    EXPECT_EQ(get_status(), "账号已变化，请重新打开应用。");

    sign_in(base, paired("https://127.0.0.1:" + std::to_string(fakes::closed_port())));
    EXPECT_EQ(get_status(), "账号已变化，请重新打开应用。");
    EXPECT_TRUE(fake_.requests().empty());
}

TEST_F(AiGatewayTest, NothingIsWrittenAndTheTokenShowsNowhere) {
    sign_in(fake_.base_url());
    start();
    const auto before = tree_of(home_.path());
    fake_.script("/v1/ai/status", {answer(200, R"({"enabled":true})"), answer(500, "oops")});
    fake_.script("/v1/ai/runs", {answer(401, R"({"error":"UNAUTHORIZED"})")});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    get_status();
    get_status();
    call(request_args("POST", "/v1/ai/runs", R"(,"body":{"x":1})"));
    call(request_args("PUT", "/v1/ai/runs"));
    call_quick({"POST", "/v1/ai/runs/" + RUN + "/cancel", payload::Json::object()});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake_.requests().size(), 4u);

    EXPECT_EQ(tree_of(home_.path()), before);
    EXPECT_FALSE(fs::exists(home_.path() / "logs" / "storage-errors.jsonl"));
    EXPECT_EQ(answers_.find(TK), std::string::npos);
    EXPECT_EQ(out.find(TK), std::string::npos);
    EXPECT_EQ(err.find(TK), std::string::npos);
    for (const auto& [path, bytes] : before) {
        EXPECT_EQ(bytes.find(TK), std::string::npos) << path;
    }
}

TEST_F(AiGatewayTest, ARunStartedPolledAndCancelledOnTheRunModel) {
    sign_in(fake_.base_url());
    start();
    fakes::AiRunModel model(2, R"({"steps":[{"title":"写提纲"}]})");
    model.serve_on(fake_);
    const std::string other = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    auto start_run = [&](const std::string& id) {
        return call(request_args("POST", "/v1/ai/runs", R"(,"body":{"id":")" + id + R"("})"));
    };
    auto run_answer = [](const std::string& id, const std::string& rest) {
        return R"({"body":{"id":")" + id + R"(",)" + rest + R"(},"status":200})";
    };
    const std::string poll = request_args("GET", "/v1/ai/runs/" + RUN);
    EXPECT_EQ(get_status(), R"({"body":{"enabled":true},"status":200})");
    EXPECT_EQ(call(poll), R"({"body":{"error":"AI_RUN_NOT_FOUND"},"status":404})");
    EXPECT_EQ(start_run(RUN), run_answer(RUN, R"("status":"running")"));
    EXPECT_EQ(call(poll), run_answer(RUN, R"("status":"running")"));
    EXPECT_EQ(call(poll),
              run_answer(RUN, R"("proposal":{"steps":[{"title":"写提纲"}]},"status":"ready")"));

    start_run(other);
    EXPECT_EQ(call(request_args("POST", "/v1/ai/runs/" + other + "/cancel", R"(,"body":{})")),
              run_answer(other, R"("status":"cancelled")"));
    EXPECT_EQ(model.state_of(other), "cancelled");
    EXPECT_EQ(fake_.requests().back().body, "{}");
}

TEST_F(AiGatewayTest, StalledGatewayCallsLeaveTheDayListAnswering) {
    sign_in(fake_.base_url());
    start();
    fake_.script("/v1/ai/status", {answer(200, "{}")});
    fake_.hold();
    std::vector<std::future<std::string>> stalled;
    for (int i = 0; i < 3; ++i) {
        stalled.push_back(std::async(std::launch::async, [this] { return get_status(); }));
    }
    for (int i = 0; i < 500 && fake_.requests().size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(fake_.requests().size(), 2u);
    auto day = dispatch_and_wait(*state_, "list_day", R"({"date":"2026-06-15"})");
    EXPECT_TRUE(day.handled);
    EXPECT_TRUE(day.result) << day.result.error();
    fake_.release();
    for (auto& call : stalled) EXPECT_EQ(call.get(), R"({"body":{},"status":200})");
}

}  // namespace
