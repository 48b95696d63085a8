// A command is one row: a test table of its own, with one small record, is selected, decoded and
// answered through the same machinery as the command table, which does not know the row.
#include "app/command_row.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/app_fixture.h"
#include "app/command_table.h"
#include "app/typescript_types.h"

namespace {

struct NoteCommand {
    std::string operation_id;
    std::string text;
    static const payload::RecordDesc& record_desc() {
        static const payload::FieldDesc fields[] = {
            payload::field<&NoteCommand::operation_id>("operationId"),
            payload::field<&NoteCommand::text>("text")};
        static const payload::RecordDesc desc = payload::closed_record("NoteCommand", fields);
        return desc;
    }
};

// Echoes the note; a few texts fail the way store operations do.
BodyResult<NoteCommand> echo_note(const CommandArg<NoteCommand>& args, AppState&) {
    const std::string& text = args.command.text;
    if (text == "user") return fail(StoreError::user("请填写内容"));
    if (text == "conflict") return fail(StoreError::state_conflict());
    if (text == "conflict-detail") return fail(StoreError::state_conflict("x"));
    if (text == "confirm") return fail(StoreError::coded("SUMMARY_CONFIRMATION_REQUIRED"));
    if (text == "disk") return fail(StoreError::technical("disk I/O error"));
    return args.command;
}

constexpr OwnCode kNoteCodes[] = {{.code = "SUMMARY_CONFIRMATION_REQUIRED",
                                   .match = CodeMatch::bare,
                                   .sentence = "请先确认摘要。"}};
constexpr ErrorPolicy kNotePolicy{.stage = "note",
                                  .with_operation_id = true,
                                  .passes = PassThrough::user_sentence,
                                  .conflict = CodeMatch::bare,
                                  .conflict_sentence = "已变化。",
                                  .own_codes = kNoteCodes,
                                  .fallback = "请重试。"};

constexpr CommandRow kTestTable[] = {
    row<&echo_note>("note_echo", Run::task, command_key<NoteCommand>, kNotePolicy),
};

constexpr std::string_view kId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

class TestOnlyTable : public AppFixture {
  protected:
    std::string call(std::string_view args) {
        const CommandRow* found = select_row(kTestTable, "note_echo");
        EXPECT_NE(found, nullptr);
        auto answer = run_command_row(*found, args, state_ ? *state_ : start());
        return answer ? "ok: " + *answer : answer.error();
    }
    std::string log_text() {
        std::ifstream in(state_->database.log_file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(TestOnlyTable, RowIsSelectedDecodedInBothFormsAndAnswered) {
    EXPECT_EQ(select_row(kTestTable, "note_ech"), nullptr);
    EXPECT_EQ(select_command("note_echo"), nullptr);  // the command table is not touched
    EXPECT_EQ(call(R"({"command":{"operationId":"o1","text":"hi"}})"),
              R"(ok: {"operationId":"o1","text":"hi"})");
    EXPECT_EQ(call(R"({"command":["o1","hi"]})"), R"(ok: {"operationId":"o1","text":"hi"})");
    EXPECT_EQ(call("{}"),
              "invalid args `command` for command `note_echo`: "
              "command note_echo missing required key command");
    EXPECT_EQ(call(R"({"command":["o1"]})"),
              "invalid args `command` for command `note_echo`: "
              "invalid length 1, expected struct NoteCommand with 2 elements");
}

TEST_F(TestOnlyTable, PolicyAnswersEachFailureAndLogsItWithTheOperationId) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"user", "请填写内容"},        {"conflict", "已变化。"}, {"conflict-detail", "请重试。"},
        {"confirm", "请先确认摘要。"}, {"disk", "请重试。"},
    };
    testing::internal::CaptureStderr();
    for (const auto& [text, sentence] : cases) {
        EXPECT_EQ(call(R"({"command":{"operationId":")" + std::string(kId) + R"(","text":")" +
                       text + "\"}}"),
                  sentence)
            << text;
    }
    testing::internal::GetCapturedStderr();
    const std::string log = log_text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(cases.size()));
    EXPECT_NE(log.find(R"("stage":"note")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("operationId":")" + std::string(kId) + "\""), std::string::npos) << log;
}

// The page's types of the row come from the same row and its record.
TEST(TestOnlyTableTypes, RowAndRecordAreDescribedForThePage) {
    const std::string text = command_types_text(kTestTable);
    EXPECT_NE(
        text.find("export interface NoteCommand {\n  operationId: string;\n  text: string;\n}"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("  note_echo: { command: NoteCommand };\n"), std::string::npos) << text;
    EXPECT_NE(text.find("export interface CommandAnswers {\n  note_echo: NoteCommand;\n}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("capture_task"), std::string::npos);
    // The page reads a failure's outcome from the same policy's sentences.
    EXPECT_NE(
        text.find("export const UNCONFIRMED_TEXTS: readonly string[] = [\n  \"请重试。\",\n];"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("export const CONFLICT_TEXTS: readonly string[] = [\n  \"已变化。\",\n];"),
              std::string::npos)
        << text;
}

}  // namespace
