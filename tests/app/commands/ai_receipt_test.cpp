// ai_receipt through the dispatcher: the stored receipt written anew, null, and the one failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/commands/planning_commands_fixture.h"

namespace {

constexpr const char* kOperation = "3f2a9c4e-7b1d-4e8a-9c0f-ab12cd34ef56";
// The same id as kOperation in upper case: the two would match as parsed identifiers but differ as
// text, which is what the spelling test relies on.
constexpr const char* kUpper = "3F2A9C4E-7B1D-4E8A-9C0F-AB12CD34EF56";
constexpr const char* kRun = "8d7e6f5a-4b3c-4d2e-9f1a-bc23de45fa67";
constexpr const char* kUnconfirmed = "ERR:AI_APPLY_UNCONFIRMED";

// The keys stand in the order in which ai_receipt writes them, without spaces, so stored and
// answered text can be compared byte for byte.
std::string receipt_text(bool undone) {
    return std::string(R"({"operationId":")") + kOperation +
           R"(","taskIds":["T1"],"projectId":null,"sourceCaptureId":"C","resolutionId":")" +
           kOperation + R"(","appliedAt":"2026-01-05T08:00:00+00:00","undone":)" +
           (undone ? "true" : "false") + "}";
}

class AiReceiptTest : public planning_test::CommandFixture {
  protected:
    // Puts the row straight into the table, so a test can hold a receipt that no apply would have
    // produced. The receipt is spliced into a single-quoted SQL literal and must therefore contain
    // no single quote.
    void store(const std::string& receipt) {
        sql(std::string(
                "INSERT INTO ai_applications (owner_id, operation_id, run_id, command_json, "
                "receipt_json) VALUES ('$OWNER', '") +
            kOperation + "', '" + kRun + "', '{}', '" + receipt + "')");
    }
    std::string ask(const std::string& id) {
        return call("ai_receipt", nlohmann::json{{"operationId", id}}.dump());
    }
    // Runs after each test here, the failing answers included: neither null nor
    // AI_APPLY_UNCONFIRMED nor the argument error may create the log file.
    void TearDown() override {
        EXPECT_FALSE(std::filesystem::exists(state_ptr_->database.log_file));
    }
};

TEST_F(AiReceiptTest, AnIdNeverAppliedAnswersNull) {
    EXPECT_EQ(ask("0b9c8d7e-6f5a-4b3c-8d2e-1f0a9b8c7d6e"), "null");
    EXPECT_EQ(ask(kOperation), "null");
}

TEST_F(AiReceiptTest, AnAppliedIdAnswersItsReceiptTwiceAlike) {
    store(receipt_text(false));
    EXPECT_EQ(ask(kOperation), receipt_text(false));
    EXPECT_EQ(ask(kOperation), receipt_text(false));
}

TEST_F(AiReceiptTest, AnUndoneApplicationAnswersItsReceipt) {
    store(receipt_text(true));
    EXPECT_EQ(ask(kOperation), receipt_text(true));
}

// These forms get null, not the error given to "abc": they pass as identifiers, but the lookup
// goes by the exact stored text.
TEST_F(AiReceiptTest, OtherSpellingsOfTheIdFindNoRow) {
    store(receipt_text(false));
    for (const std::string& id : {std::string(kUpper), "{" + std::string(kOperation) + "}",
                                  "urn:uuid:" + std::string(kOperation)}) {
        EXPECT_EQ(ask(id), "null") << id;
    }
}

TEST_F(AiReceiptTest, AnIdThatIsNoIdentifierIsUnconfirmed) {
    // The last value is the 36-character id with its final digit cut off.
    for (const std::string& id :
         {std::string("abc"), std::string(), std::string(kOperation).substr(0, 35)}) {
        EXPECT_EQ(ask(id), kUnconfirmed) << id;
    }
}

TEST_F(AiReceiptTest, TheReceiptIsWrittenAnewInDeclarationOrder) {
    // The stored text has stray spaces, no projectId and an unknown key x. The answer is compact,
    // gains "projectId":null in its place and drops x, so the command decodes and writes again
    // instead of echoing the column.
    store(std::string(R"({ "operationId" : ")") + kOperation +
          R"(", "taskIds":[], "sourceCaptureId":"C","resolutionId":")" + kOperation +
          R"(","appliedAt":"t","undone":false,"x":1})");
    EXPECT_EQ(ask(kOperation), std::string(R"({"operationId":")") + kOperation +
                                   R"(","taskIds":[],"projectId":null,"sourceCaptureId":"C",)"
                                   R"("resolutionId":")" +
                                   kOperation + R"(","appliedAt":"t","undone":false})");
}

TEST_F(AiReceiptTest, AReceiptWithoutUndoneIsUnconfirmed) {
    std::string receipt = receipt_text(false);
    // Cuts the 15 characters from the comma through false and leaves the closing brace, so the
    // text is still valid JSON and only the key is lacking. Unlike projectId, undone has no
    // default.
    receipt.erase(receipt.find(R"(,"undone")"), std::string(R"(,"undone":false)").size());
    store(receipt);
    EXPECT_EQ(ask(kOperation), kUnconfirmed);
}

TEST_F(AiReceiptTest, AnIdThatIsNoTextIsAnArgumentError) {
    EXPECT_EQ(call("ai_receipt", R"({"operationId":5})"),
              "ERR:invalid args `operationId` for command `ai_receipt`: invalid type: integer "
              "`5`, expected a string");
}

}  // namespace
