/*
 * Drives commands through the dispatcher on a started AppState and checks which names it takes,
 * how it refuses argument texts and how often it replies. Most tests use dispatch_and_wait(),
 * which hands back the answer. Tests that care whether or when the reply callback runs call
 * invoke_dispatch() themselves. The queueing test fills the command pool first, so that work meant
 * for a worker cannot finish early.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "app/app_fixture.h"
#include "app/command_row.h"
#include "app/command_table.h"

namespace {

class DispatcherTest : public AppFixture {};

TEST_F(DispatcherTest, AccountStatusWithoutAccountIsTheDefaultAddressAndNulls) {
    AppState& state = start();
    auto answer = dispatch_and_wait(state, "account_status", "{}");
    ASSERT_TRUE(answer.handled);
    ASSERT_TRUE(answer.result.has_value()) << answer.result.error();
    // The whole text is compared, so key order and the explicit nulls are part of what the page
    // receives.
    EXPECT_EQ(*answer.result,
              R"({"baseUrl":"https://account.tavrin.app","expiresAt":null,"user":null})");
    // Extra keys in the arguments are never read.
    EXPECT_EQ(*dispatch_and_wait(state, "account_status", R"({"x":[1,2]})").result, *answer.result);
}

TEST_F(DispatcherTest, AccountStatusReportsTheAccountReadAtStart) {
    // The file has to exist before start(), because the account is read there and not when the
    // command runs.
    write_file(
        home_.path() / "data" / "active-account.json",
        R"({"user":{"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","email":"a@b.c","displayName":"林"},)"
        R"("baseUrl":"https://sync.example.org","expiresAt":"2020-01-01T00:00:00Z"})");
    AppState& state = start();
    auto answer = dispatch_and_wait(state, "account_status", "{}");
    ASSERT_TRUE(answer.result.has_value());
    // The id keeps its upper case and an expiry in the past is still reported with its user; only
    // the key order differs from the file.
    EXPECT_EQ(
        *answer.result,
        R"({"baseUrl":"https://sync.example.org","expiresAt":"2020-01-01T00:00:00Z",)"
        R"("user":{"displayName":"林","email":"a@b.c","id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301"}})");
}

TEST_F(DispatcherTest, UnknownNamesAreNotHandledAndTheReplyIsUntouched) {
    AppState& state = start();
    // Matching is exact: case, a trailing space and a hyphen each make another name, and the empty
    // name is no command either.
    for (auto name :
         {"Account_status", "account_status ", "account-status", "plugin:window|close", "", "x"}) {
        bool replied = false;
        EXPECT_FALSE(invoke_dispatch(state, name, "{}", [&](CommandResult) { replied = true; }))
            << name;
        EXPECT_FALSE(replied);
    }
}

TEST_F(DispatcherTest, NamesAndArgumentTextsAreReadWholeOrRefused) {
    using namespace std::string_literals;
    AppState& state = start();
    // The s suffix keeps the bytes after a NUL. Code that stopped at the NUL would see plain
    // account_status and run it. The other two names are not valid UTF-8: 0xff never occurs in it,
    // and ed a0 80 would encode a surrogate.
    for (auto name : {"account_status\0xyz"s, "account_status\0"s, "account_status\xff"s,
                      "account_status\xed\xa0\x80"s}) {
        bool replied = false;
        EXPECT_FALSE(invoke_dispatch(state, name, "{}", [&](CommandResult) { replied = true; }));
        EXPECT_FALSE(replied);
    }
    // Here the name is known, so the call counts as handled and the refusal arrives as an error
    // answer. The first two texts are valid JSON up to the NUL, so they would pass if the rest
    // were dropped; the last has a lead byte without its continuation.
    for (auto text : {"{\"date\":\"2026-06-15\"}\0garbage"s, "{}\0"s,
                      "{\"date\":\"2026-06-15\xed\xa0\x80\"}"s, "{\"date\":\"\xc3\"}"s}) {
        auto answer = dispatch_and_wait(state, "list_day", text);
        ASSERT_TRUE(answer.handled);
        ASSERT_FALSE(answer.result.has_value());
        EXPECT_EQ(answer.result.error(),
                  "invalid args for command `list_day`: the arguments are not JSON");
    }
}

TEST_F(DispatcherTest, CommandsNotBuiltYetAnswerTheNotProvidedText) {
    AppState& state = start();
    for (const auto& spec : command_table()) {
        if (spec.name == "account_status" || spec.name == "account_restart") continue;
        auto answer = dispatch_and_wait(state, spec.name, "{}");
        ASSERT_TRUE(answer.handled) << spec.name;
        if (answer.result) continue;  // a feature that has landed answers on its own
        EXPECT_FALSE(answer.result.error().empty()) << spec.name;
    }
    // A stand-in row (its answer type still unknown) answers the not-provided text.
    for (const auto& spec : command_table()) {
        if (spec.answer.kind || spec.answer.type_text != "unknown") continue;
        auto stand_in = dispatch_and_wait(state, spec.name, "{}");
        ASSERT_FALSE(stand_in.result.has_value()) << spec.name;
        // The empty object may lack required arguments, and that refusal can come before the
        // not-provided text.
        if (stand_in.result.error().starts_with("invalid args")) continue;
        EXPECT_EQ(stand_in.result.error(), "该功能尚未提供。") << spec.name;
    }
}

TEST_F(DispatcherTest, ArgumentsNestedBeyondTheBudgetAreRefusedWithoutParsing) {
    AppState& state = start();
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The enclosing object counts as a level: 126 arrays make a depth of 127, which passes, and
    // 127 arrays make 128, which is refused.
    auto within = parse_command_arguments("list_day", "{\"a\":" + nested(126) + "}");
    EXPECT_TRUE(within.has_value());
    auto beyond = parse_command_arguments("list_day", "{\"a\":" + nested(127) + "}");
    ASSERT_FALSE(beyond.has_value());
    EXPECT_NE(beyond.error().find("list_day"), std::string::npos);
    EXPECT_NE(beyond.error().find("128"), std::string::npos);
    // Brackets inside strings do not count; an unbalanced text is not JSON.
    EXPECT_TRUE(parse_command_arguments("x", "{\"a\":\"" + std::string(500, '[') + "\"}"));
    EXPECT_FALSE(parse_command_arguments("x", "{\"a\":"));
    // A million open brackets could exhaust the stack of a recursive parser; the call must still
    // come back with an error answer.
    auto huge = dispatch_and_wait(state, "list_day", std::string(1'000'000, '['));
    ASSERT_TRUE(huge.handled);
    EXPECT_FALSE(huge.result.has_value());
    // account_status ignores its arguments, yet the depth limit applies to it too.
    auto inline_deep = dispatch_and_wait(state, "account_status", nested(200));
    EXPECT_FALSE(inline_deep.result.has_value());
}

// Blocks every worker of the command pool until released.
class PoolGate {
  public:
    // Submits one blocking task per default worker and returns only when all of them are waiting,
    // so anything submitted later stays queued. The tasks use this object's members, so open()
    // must be called and the tasks must end before the gate is destroyed.
    explicit PoolGate(AppState& state) {
        for (std::size_t i = 0; i < ThreadPool::default_worker_count(); ++i) {
            state.command_pool.submit([this] {
                std::unique_lock lock(mutex_);
                ++blocked_;
                // The constructor and the blocked tasks wait on the same condition variable for
                // different things, so waking a single waiter could pick the wrong one.
                changed_.notify_all();
                changed_.wait(lock, [this] { return open_; });
            });
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return blocked_ == ThreadPool::default_worker_count(); });
    }
    // The flag changes under the mutex, so a worker cannot miss the wake-up between testing it and
    // going to sleep.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t blocked_ = 0;
    bool open_ = false;
};

TEST_F(DispatcherTest, TaskCommandsAnswerOnceEachAndInlineOnesDoNotWaitForThem) {
    AppState& state = start();
    PoolGate gate(state);
    std::mutex mutex;
    std::condition_variable answered;
    int task_answers = 0;
    // Runs on worker threads, hence the lock. It counts errors as well as results, so the empty
    // arguments do not matter here.
    auto count = [&](CommandResult) {
        std::lock_guard lock(mutex);
        ++task_answers;
        answered.notify_all();
    };
    ASSERT_TRUE(invoke_dispatch(state, "capture_task", "{}", count));
    ASSERT_TRUE(invoke_dispatch(state, "capture_task", "{}", count));

    // Both tasks are still queued behind the gate; the inline command answers at once.
    std::optional<CommandResult> status;
    ASSERT_TRUE(
        invoke_dispatch(state, "account_status", "{}", [&](CommandResult r) { status = r; }));
    // Read without a lock or a wait: the inline reply must have run before invoke_dispatch()
    // returned.
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->has_value());
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(task_answers, 0);
    }

    gate.open();
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return task_answers == 2; });
    // A late callback would need this mutex, so holding it while the pool is joined could
    // deadlock.
    lock.unlock();
    state_.reset();  // joins the pool: no late third answer
    EXPECT_EQ(task_answers, 2);
}

// Stands in for the application window: it counts restart requests, reports success and drops
// events.
class RecordingShell : public ShellHandle {
  public:
    void emit_event(std::string_view, std::string_view) override {}
    tl::expected<void, std::string> restart() override {
        ++restarts;
        return {};
    }
    int restarts = 0;
};

TEST_F(DispatcherTest, RestartIsHandedToTheShellAndNeverAnswered) {
    AppState& state = start();
    int answers = 0;
    auto answer = [&](CommandResult) { ++answers; };
    // Without a shell there is no application handle: the call is rejected.
    std::optional<CommandResult> refused;
    // Even with no shell the name is handled; the failure comes through the callback as an error
    // that mentions the app.
    ASSERT_TRUE(
        invoke_dispatch(state, "account_restart", "{}", [&](CommandResult r) { refused = r; }));
    ASSERT_TRUE(refused && !refused->has_value());
    EXPECT_NE(refused->error().find("app"), std::string::npos);

    RecordingShell shell;
    state.app = &shell;
    ASSERT_TRUE(invoke_dispatch(state, "account_restart", "{}", answer));
    EXPECT_EQ(shell.restarts, 1);
    // The shell reported success, and still no reply is sent.
    EXPECT_EQ(answers, 0);
}

}  // namespace
