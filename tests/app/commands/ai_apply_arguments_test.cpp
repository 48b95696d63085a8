// The plan argument of ai_apply through the dispatcher: each reader fault is the call's answer,
// and none is logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands/planning_commands_fixture.h"

namespace {

// A full command that the reader takes as it stands, with the optional parts written out as null,
// so one change to it gives one reason for refusal.
nlohmann::json base() {
    return nlohmann::json::parse(R"({"operationId":"3f2a9c4e-7b1d-4e8a-9c0f-ab12cd34ef56",
        "runId":"8d7e6f5a-4b3c-4d2e-9f1a-bc23de45fa67","input":"整理书房","source":null,
        "project":null,"newProject":null,"basisTasks":[],"tasks":[{"id":
        "0c1d2e3f-4a5b-4c6d-8e7f-a0b1c2d3e4f5","key":"s1","title":"清理书桌",
        "criteria":"桌面无杂物","estimatedMinutes":30,"dependsOn":[]}],"reward":null})");
}

class AiApplyArgumentsTest : public planning_test::CommandFixture {};

TEST_F(AiApplyArgumentsTest, EachReaderFaultIsTheAnswer) {
    struct Case {
        std::function<void(nlohmann::json&)> change;
        std::string rest;
    };
    // The four changes stand for an unknown member, a missing one, a number of the wrong type and
    // a null where a list belongs.
    const std::vector<Case> cases = {
        {[](nlohmann::json& c) { c["tasks"][0]["selected"] = true; },
         "unknown field `selected`, expected one of `id`, `key`, `title`, `criteria`, "
         "`estimatedMinutes`, `dependsOn`, `notes`, `deadline`"},
        {[](nlohmann::json& c) { c.erase("basisTasks"); }, "missing field `basisTasks`"},
        {[](nlohmann::json& c) {
             // Version 1.0 equals a whole number but is still refused, because the type is judged
             // and not the value.
             c["basisTasks"] = nlohmann::json::parse(R"([{"id":"x","version":1.0}])");
         },
         "invalid type: floating point `1.0`, expected i64"},
        {[](nlohmann::json& c) { c["tasks"][0]["dependsOn"] = nullptr; },
         "invalid type: null, expected a sequence"},
    };
    for (const Case& one : cases) {
        // Each case starts from a fresh command, so an earlier change cannot cause a later answer.
        nlohmann::json command = base();
        one.change(command);
        EXPECT_EQ(call("ai_apply", nlohmann::json{{"command", command}}.dump()),
                  "ERR:invalid args `command` for command `ai_apply`: " + one.rest);
    }
    // The file must not exist at all after the four refusals; an empty log would fail too.
    EXPECT_FALSE(std::filesystem::exists(state_ptr_->database.log_file));
}

}  // namespace
