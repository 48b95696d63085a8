// The stored text of an AI plan: written in declaration order, read back and written again alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/ai/ai_payloads.h"

namespace {

const std::string kStep = "0c1d2e3f-4a5b-4c6d-8e7f-a0b1c2d3e4f5";
// Stops right after the title's colon, so that a test can supply the title in its own escaping and
// then finish the object.
const std::string kHead =
    R"({"operationId":"3f2a9c4e-7b1d-4e8a-9c0f-ab12cd34ef56","runId":"8d7e6f5a-4b3c-4d2e-9f1a-bc23de45fa67","input":"整理书房","source":null,"project":null,"newProject":null,"basisTasks":[],"tasks":[{"id":")" +
    kStep + R"(","key":"s1","title":)";
const std::string kBase =
    kHead +
    R"("清理书桌","criteria":"桌面无杂物","estimatedMinutes":30,"dependsOn":[]}],"reward":null})";

// Reads the text and writes it back once. A refused text fails the test and gives an empty string.
std::string written(const std::string& text) {
    auto command = ai_apply_command_from_json_text(text);
    EXPECT_TRUE(command) << command.error();
    return command ? serialize_ai_apply_command(*command) : std::string();
}

TEST(AiPlanText, WrittenInDeclarationOrderAndStableOnRereading) {
    const std::string base_tail = R"(,"reward":null})";
    // Dropping the last character removes the plan's closing brace; the appended text adds the
    // member and closes the object again.
    const std::string with_recovery =
        kBase.substr(0, kBase.size() - 1) + R"(,"basisRecovery":{"version":null,"records":[]}})";
    std::string nulls = kBase;
    // 14 is the length of "dependsOn":[] with its quotes, so exactly that member is replaced.
    nulls.replace(nulls.find(R"("dependsOn":[])"), 14,
                  R"("dependsOn":[],"notes":null,"deadline":null)");
    nulls.insert(nulls.size() - 1, R"(,"basisRecovery":null)");
    std::string empty_notes = kBase;
    empty_notes.replace(empty_notes.find(R"("dependsOn":[])"), 14, R"("dependsOn":[],"notes":"")");
    const std::string controls =
        kHead + "\"a\\u0001/b\x7f\u00e9\\b\\n\"" +
        R"(,"criteria":"桌面无杂物","estimatedMinutes":30,"dependsOn":[]}],"reward":null})";
    const std::string controls_escaped_otherwise =
        kHead + R"("a\u0001\/b\u007f\u00e9\u0008\u000a")" +
        R"(,"criteria":"桌面无杂物","estimatedMinutes":30,"dependsOn":[]}],"reward":null})";

    struct Case {
        std::string stored;
        std::string expected;
    };
    // Null members that kBase lacks are dropped on writing, while empty notes are kept, so "" and
    // null stay distinct.
    const std::vector<Case> cases = {{kBase, kBase},       {with_recovery, with_recovery},
                                     {nulls, kBase},       {empty_notes, empty_notes},
                                     {controls, controls}, {controls_escaped_otherwise, controls}};
    for (const Case& one : cases) {
        const std::string first = written(one.stored);
        EXPECT_EQ(first, one.expected) << one.stored;
        EXPECT_EQ(written(first), first);
    }
}

TEST(AiPlanText, AMissingSourceReadsAsNone) {
    std::string missing = kBase;
    // Erases the 14 characters of the member and its comma. Writing the plan again puts the
    // explicit null back.
    missing.erase(missing.find(R"("source":null,)"), 14);
    auto command = ai_apply_command_from_json_text(missing);
    ASSERT_TRUE(command) << command.error();
    EXPECT_FALSE(command->source);
    EXPECT_EQ(serialize_ai_apply_command(*command), kBase);
}

}  // namespace
