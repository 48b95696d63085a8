// The background sync task as the application runs it: started by the setup step, each pass's
// status published in "runtime" and sent to the shell as "tavrin-lan-sync", the pause asked of
// the clock after the send, and the end of the task with the state. The passes are let through
// one at a time by a pause rule that waits for the test.
#include "lan_sync/lan_sync_task.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "fakes/service_environment.h"
#include "fakes/sync_service.h"
#include "lan_sync/sync_workspace.h"
#include "private_home.h"
#include "runtime/pause_rule.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kOwner = "owner-w";
constexpr const char* kDevice = "dddddddd-0000-4000-8000-000000000001";
constexpr std::chrono::milliseconds kLetThrough{0};

// What the task did, in order: "pass" for each event received (with the status the command
// answered at that moment) and "pause N" for each pause asked of the clock.
class TaskRecorder : public ShellHandle {
  public:
    void emit_event(std::string_view event, std::string_view payload_json) override {
        std::string answered = "<no state>";
        if (state_ != nullptr) {
            auto answer = dispatch_and_wait(*state_, "lan_sync_status", "{}");
            answered = answer.result ? *answer.result : "ERR:" + answer.result.error();
        }
        std::lock_guard lock(mutex_);
        steps_.push_back("pass");
        events_.push_back({std::string(event), std::string(payload_json), std::move(answered)});
        changed_.notify_all();
    }
    tl::expected<void, std::string> restart() override { return {}; }

    // The rule: each asked pause is written down, then waits until the test lets one pass
    // through (the task then goes on at once) or closes the gate (the task then waits a day).
    std::chrono::milliseconds pause(std::chrono::milliseconds asked) {
        std::unique_lock lock(mutex_);
        steps_.push_back("pause " + std::to_string(asked.count()));
        changed_.notify_all();
        changed_.wait(lock, [&] { return closed_ || permits_ > 0; });
        if (closed_) return runtime_test::kHeldPause;
        --permits_;
        return kLetThrough;
    }

    // Lets one more pass run and waits for its event; the status it carried.
    std::string next_pass() {
        std::unique_lock lock(mutex_);
        const std::size_t seen = events_.size();
        ++permits_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return events_.size() > seen; });
        return events_.back().payload;
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    struct Event {
        std::string name;
        std::string payload;
        std::string answered;
    };
    std::vector<Event> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    // Waits until the task has asked for `count` pauses.
    void await_pauses(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            std::size_t pauses = 0;
            for (const auto& step : steps_) pauses += step.starts_with("pause ");
            return pauses >= count;
        });
    }

    AppState* state_ = nullptr;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> steps_;
    std::vector<Event> events_;
    int permits_ = 0;
    bool closed_ = false;
};

// The last-success time shown as "…".
std::string shape(const std::string& status_text) {
    json status = json::parse(status_text);
    if (status.contains("lastSuccess") && status["lastSuccess"].is_string()) {
        status["lastSuccess"] = "…";
    }
    return status.dump();
}

std::string figures_with(const std::string& state, const std::string& message,
                         const std::string& last_success) {
    json status{{"conflicts", 0},
                {"entityConflicts", 0},
                {"entityCursor", 0},
                {"entityPending", 0},
                {"pending", 0},
                {"state", state},
                {"lastSuccess", last_success.empty() ? json() : json(last_success)}};
    if (!message.empty()) status["message"] = message;
    return status.dump();
}

class LanSyncTaskTest : public AppFixture {
  protected:
    void SetUp() override {
        service_.start();
        environment_.emplace(service_.base_url());
    }
    void TearDown() override {
        recorder_.close();
        state_.reset();
    }

    AppState& start_task() {
        auto ready = setup_app(directories(), &recorder_);
        EXPECT_TRUE(ready) << (ready ? "" : ready.error());
        state_ = std::move(*ready);
        recorder_.state_ = state_.get();
        return *state_;
    }
    void pair(const std::string& owner = kOwner) {
        sync_test::write_pairing_file(
            directories().app_data / "lan-sync.dpapi",
            Pairing{service_.base_url(), owner, kDevice, sync_test::kToken, service_.ca_pem()});
    }
    std::string status() {
        auto answer = dispatch_and_wait(*state_, "lan_sync_status", "{}");
        return answer.result ? *answer.result : "ERR:" + answer.result.error();
    }

    // The key that protects the pairing lives in this test's own config directory.
    test_support::ScopedVariable config_home_{"XDG_CONFIG_HOME", (home_.path() / "config").string()};
    fakes::SyncService service_{sync_test::kToken};
    std::optional<fakes::LoopbackServices> environment_;
    TaskRecorder recorder_;
    runtime_test::PauseRuleScope rule_{[this](auto asked) { return recorder_.pause(asked); }};
};

TEST_F(LanSyncTaskTest, EachPassPublishesItsStatusWhole) {
    start_task();
    recorder_.await_pauses(1);
    EXPECT_EQ(status(), R"({"state":"starting"})");

    struct Step {
        std::function<void()> before;
        std::string status;  // its last-success time shown as "…"
    };
    const std::string offline = "离线或证书验证失败；本机内容已保留";
    const int port = service_.port();
    const std::vector<Step> steps = {
        {[] {}, figures_with("unpaired", "尚未配置局域网同步", "")},
        {[&] { pair(); }, figures_with("online", "", "…")},
        {[&] { service_.stop(); }, figures_with("offline", offline, "…")},
        {[&] { service_.start(port); }, figures_with("online", "", "…")},
        {[&] { pair("owner-x"); },
         figures_with("offline", "配对与此工作空间不匹配，已停止同步", "…")},
    };
    for (const auto& step : steps) {
        step.before();
        const std::string sent = recorder_.next_pass();
        EXPECT_EQ(shape(sent), step.status);
        // By the time the event arrives the command already answers the same status.
        EXPECT_EQ(recorder_.events().back().answered, sent);
        EXPECT_EQ(recorder_.events().back().name, "tavrin-lan-sync");
        EXPECT_EQ(sent.find(sync_test::kToken), std::string::npos);
    }

    // Every pass ends with its event and then a pause of 5 seconds; none overlaps another.
    recorder_.await_pauses(steps.size() + 1);
    std::vector<std::string> expected{"pause 0"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        expected.push_back("pass");
        expected.push_back("pause 5000");
    }
    EXPECT_EQ(recorder_.steps(), expected);
}

TEST_F(LanSyncTaskTest, AnUnopenableDatabaseLeavesOnlyStateAndMessage) {
    std::filesystem::create_directories(directories().app_data / "tavrin.db");
    pair();
    start_task();
    EXPECT_EQ(
        recorder_.next_pass(),
        R"({"message":"无法打开本机数据库，请检查目录权限和磁盘空间后重试。","state":"offline"})");
    EXPECT_TRUE(service_.https().requests().empty());
}

TEST_F(LanSyncTaskTest, StoppingTheStateEndsTheTaskInItsPause) {
    start_task();
    recorder_.next_pass();
    // The task now waits a day; the state's end must cut that short.
    recorder_.close();
    recorder_.await_pauses(2);
    state_.reset();
    EXPECT_EQ(recorder_.events().size(), 1u);
}

TEST(LanSyncEvent, NamesOutsideTheAllowedCharactersAreRefused) {
    struct Sink : ShellHandle {
        std::vector<std::string> sent;
        void emit_event(std::string_view event, std::string_view) override {
            sent.emplace_back(event);
        }
        tl::expected<void, std::string> restart() override { return {}; }
    } sink;
    for (const char* name : {"tavrin-lan-sync", "a/b:c_D9"}) EXPECT_TRUE(emit(sink, name, "{}"));
    for (const char* name : {"tavrin lan", "tavrin.lan", "同步", "x'y"}) {
        EXPECT_FALSE(emit(sink, name, "{}"));
    }
    EXPECT_EQ(sink.sent, (std::vector<std::string>{"tavrin-lan-sync", "a/b:c_D9"}));
}

}  // namespace
