/*
 * Runs capture_task, capture_task_on_date and list_day through the dispatcher and checks three
 * things: the answer, the stored rows and the log. A capture writes a task, a plan item, an outbox
 * row and an event together and answers with the day row, which list_day later returns inside an
 * array. Sending the same request again yields the same row and writes nothing more. Failures
 * inside a command add one log line naming their stage, while arguments that cannot be decoded add
 * none.
 */
#include <gtest/gtest.h>

#include "app/commands/planning_commands_fixture.h"

namespace {

constexpr const char* kO1 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000001";
constexpr const char* kT1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a1";
constexpr const char* kP1 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b1";
constexpr const char* kCaptureFailed =
    "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。";
constexpr const char* kRetry = "未能确认操作结果，请重试；相同操作不会重复保存。";

// title_json is inserted as it stands, so the caller supplies its quotes and escapes. The other
// values are wrapped in quotes here and must need no escaping.
std::string capture_args(const std::string& op, const std::string& task, const std::string& plan,
                         const std::string& title_json, const std::string& date = "2026-01-05",
                         const std::string& zone = "Asia/Shanghai") {
    return R"({"command":{"operationId":")" + op + R"(","taskId":")" + task + R"(","planId":")" +
           plan + R"(","title":)" + title_json + R"(,"executionDate":")" + date +
           R"(","timeZone":")" + zone + R"(","occurredAt":"2026-01-05T08:00:00.000Z"}})";
}

// The title has two leading spaces and a trailing ideographic space. Answers show it trimmed,
// while the stored payload keeps it as sent.
const std::string kFirstArgs = capture_args(kO1, kT1, kP1, "\"  买菜\u3000\"");
// Compared as text, so the order of the keys and the explicit nulls are part of what is checked.
const std::string kRow =
    std::string(
        R"({"statusReason":"","projectStatus":null,"important":false,"deadline":null,"taskId":")") +
    kT1 + R"(","planId":")" + kP1 +
    R"(","title":"买菜","executionDate":"2026-01-05","createdAt":"2026-01-05T08:00:00.000Z","projectId":null,"status":"todo","version":0,"activeCompletionId":null,"completionDate":null,"source":"temporary","isFocus":false,"focusRank":0,"dayPeriod":"morning","dayRank":0,"estimatedMinutes":null})";

class CaptureCommands : public planning_test::CommandFixture {
  protected:
    // The figures stand for tasks, plan items, outbox rows and events, in that order: 1|0|1|1
    // means that only the plan item is missing.
    std::string counts() {
        return text(
            "SELECT (SELECT count(*) FROM tasks)||'|'||(SELECT count(*) FROM "
            "daily_plan_items)||'|'||(SELECT count(*) FROM sync_outbox)||'|'||(SELECT "
            "count(*) FROM domain_events)");
    }
};

TEST_F(CaptureCommands, CaptureAnswersTheDayRowOnceHoweverOftenSent) {
    EXPECT_EQ(call("capture_task", kFirstArgs), kRow);
    EXPECT_EQ(call("capture_task", kFirstArgs), kRow);
    EXPECT_EQ(counts(), "1|1|1|1");
    EXPECT_EQ(text("SELECT id||'|'||kind FROM domain_events"), std::string(kO1) + "|task_captured");
    EXPECT_EQ(text("SELECT kind||'|'||protocol_version||'|'||created_at FROM sync_outbox"),
              "capture_task|1|2026-01-05T08:00:00.000Z");
    // Outbox and event hold the same payload, with the fields in this fixed order and the title
    // untrimmed.
    const std::string payload =
        std::string(R"({"operationId":")") + kO1 + R"(","taskId":")" + kT1 + R"(","planId":")" +
        kP1 +
        R"(","title":"  买菜　","executionDate":"2026-01-05","timeZone":"Asia/Shanghai","occurredAt":"2026-01-05T08:00:00.000Z"})";
    EXPECT_EQ(text("SELECT payload FROM sync_outbox"), payload);
    EXPECT_EQ(text("SELECT payload FROM domain_events"), payload);
    EXPECT_EQ(text("SELECT plan_value FROM tasks"), R"({"kind":"date","date":"2026-01-05"})");
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(CaptureCommands, ReusedIdIsRefusedAndLoggedWithoutItsText) {
    ASSERT_EQ(call("capture_task", kFirstArgs), kRow);
    // The three ids are reused with another title. A replay must match the first request in
    // content, not only in its id, so this is refused and the counts stay put.
    EXPECT_EQ(call("capture_task", capture_args(kO1, kT1, kP1, "\"买菜2\"")),
              std::string("ERR:") + kCaptureFailed);
    // The message has 32 characters of three bytes each in UTF-8, which makes 96.
    EXPECT_EQ(std::string(kCaptureFailed).size(), 96u);
    EXPECT_EQ(counts(), "1|1|1|1");
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["category"], "storage");
    EXPECT_EQ(lines[0]["operationId"], kO1);
    EXPECT_TRUE(lines[0]["osCode"].is_null());
    EXPECT_TRUE(lines[0]["sqliteCode"].is_null());
    EXPECT_EQ(lines[0]["stage"], "capture");
    // The log names category, stage and id but must not give the reason for the refusal.
    EXPECT_EQ(lines[0].dump().find("reused"), std::string::npos);
}

TEST_F(CaptureCommands, FailuresAfterDecoding) {
    const std::string o2 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000002";
    const std::string t2 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a2";
    const std::string p2 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b2";
    const std::string o3 = "0d4c2e4a-5b1f-4c3e-9a1d-000000000003";
    const std::string t3 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a3";
    const std::string p3 = "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b3";
    // Used twice with the same ids: capture_task refuses it because the date is not the current
    // day, then capture_task_on_date accepts it. The second call can succeed only if the refusal
    // stored nothing under those ids.
    const std::string next_day = capture_args(o2, t2, p2, "\"明天\"", "2026-01-06");
    struct Case {
        const char* command;
        std::string args;
        std::string answer;  // a prefix for day rows
        const char* stage;   // the log line's stage, or none
    };
    // The cases share one database and run in this order. The first title is empty once trimmed.
    // Past and future dates are both accepted by capture_task_on_date, but a zone name in the
    // wrong case is not. The six-element array fails during decoding, before the command runs, and
    // so has no stage.
    const Case cases[] = {
        {"capture_task", capture_args(o2, t2, p2, "\"  \u3000\""),
         std::string("ERR:") + kCaptureFailed, "capture"},
        {"capture_task", next_day, std::string("ERR:") + kCaptureFailed, "capture"},
        {"capture_task_on_date", next_day, R"({"statusReason":"")", nullptr},
        {"capture_task_on_date", capture_args(o3, t3, p3, "\"旧事\"", "2025-12-01"),
         R"({"statusReason":"")", nullptr},
        {"capture_task_on_date",
         capture_args(
             "0d4c2e4a-5b1f-4c3e-9a1d-000000000004", "0d4c2e4a-5b1f-4c3e-9a1d-0000000000a4",
             "0d4c2e4a-5b1f-4c3e-9a1d-0000000000b4", "\"x\"", "2026-01-05", "asia/shanghai"),
         std::string("ERR:") + kRetry, "capture-on-date"},
        {"capture_task", R"({"command":["a","b","c","d","e","f"]})",
         "ERR:invalid args `command` for command `capture_task`: invalid length 6, expected "
         "struct CaptureCommand with 7 elements",
         nullptr},
    };
    for (const auto& c : cases) {
        // Read anew for each case, because the log keeps growing through the loop.
        const auto before = log_lines().size();
        const std::string answer = call(c.command, c.args);
        EXPECT_TRUE(answer.starts_with(c.answer)) << c.command << ": " << answer;
        const auto lines = log_lines();
        if (c.stage) {
            ASSERT_EQ(lines.size(), before + 1) << c.command;
            EXPECT_EQ(lines.back()["stage"], c.stage);
        } else {
            EXPECT_EQ(lines.size(), before) << c.command;
        }
    }
    // A replay of the accepted capture still answers its day row. The counts of two come from the
    // two accepted captures, with nothing added by the failures or by this replay.
    EXPECT_NE(call("capture_task_on_date", next_day).find(R"("executionDate":"2026-01-06")"),
              std::string::npos);
    EXPECT_EQ(counts(), "2|2|2|2");
}

TEST_F(CaptureCommands, ReplayAfterTheItemWasDeletedFailsAndWritesNothing) {
    ASSERT_EQ(call("capture_task", kFirstArgs), kRow);
    // The answer is built from the plan item, so without it the replay has no row to return. It
    // must fail and not recreate the item, which leaves the second count at 0.
    sql(std::string("DELETE FROM daily_plan_items WHERE id='") + kP1 + "'");
    EXPECT_EQ(call("capture_task", kFirstArgs), std::string("ERR:") + kCaptureFailed);
    EXPECT_EQ(counts(), "1|0|1|1");
    EXPECT_EQ(log_lines().back()["stage"], "capture");
}

TEST_F(CaptureCommands, PayloadEscapes) {
    // The raw literal sends JSON escapes, so the title really holds a quote and a line break. The
    // payload must escape both again in the same way.
    ASSERT_TRUE(call("capture_task", capture_args(kO1, kT1, kP1, R"("a\"b\n")")).starts_with("{"));
    EXPECT_NE(text("SELECT payload FROM sync_outbox").find(R"("title":"a\"b\n")"),
              std::string::npos);
}

TEST_F(CaptureCommands, DayList) {
    ASSERT_EQ(call("capture_task", kFirstArgs), kRow);
    struct Case {
        const char* args;
        std::string answer;
        bool logged;
    };
    // A date without zero padding and a day missing from the calendar are strings, so they reach
    // the command and are logged. A number or an absent key is turned away before that. A day with
    // no tasks is an empty array, not an error.
    const Case cases[] = {
        {R"({"date":"2026-01-05"})", "[" + kRow + "]", false},
        {R"({"date":"2026-01-07"})", "[]", false},
        {R"({"date":"2026-1-5"})", "ERR:无法读取本机任务，请重试。", true},
        {R"({"date":"2026-02-30"})", "ERR:无法读取本机任务，请重试。", true},
        {R"({"date":5})",
         "ERR:invalid args `date` for command `list_day`: invalid type: integer `5`, expected a "
         "string",
         false},
        {R"({})",
         "ERR:invalid args `date` for command `list_day`: command list_day missing required key "
         "date",
         false},
    };
    for (const auto& c : cases) {
        const auto before = log_lines().size();
        EXPECT_EQ(call("list_day", c.args), c.answer) << c.args;
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), before + (c.logged ? 1 : 0)) << c.args;
        if (c.logged) {
            EXPECT_EQ(lines.back()["stage"], "list");
            EXPECT_TRUE(lines.back()["operationId"].is_null());
        }
    }
}

TEST_F(CaptureCommands, AnAnswerPastTheLimitIsRefusedAndLoggedAndTheRestGoesOn) {
    ASSERT_EQ(call("capture_task", kFirstArgs), kRow);
    const std::string day = R"({"date":"2026-01-05"})";
    state_ptr_->answer_byte_limit = kRow.size() + 1;  // "[" + row + "]" is one byte more
    EXPECT_EQ(call("list_day", day), "ERR:" + std::string(kAnswerTooLargeText));
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["stage"], "answer:list_day");
    // Inline commands and smaller answers still answer; the limit back, so does the day.
    EXPECT_EQ(call("list_day", R"({"date":"2026-01-07"})"), "[]");
    EXPECT_TRUE(dispatch_and_wait(*state_ptr_, "account_status", "{}").result.has_value());
    // Restoring the limit on the same state shows that the refusal concerned only the size of the
    // answer and left the stored day intact.
    state_ptr_->answer_byte_limit = kAnswerByteLimit;
    EXPECT_EQ(call("list_day", day), "[" + kRow + "]");
}

}  // namespace
