#include "app/command_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(CommandTable, HoldsExactlyTheSixtyFiveNamesWithTheFourInlineOnes) {
    std::set<std::string_view> names;
    std::set<std::string_view> inline_names;
    for (const auto& spec : command_table()) {
        names.insert(spec.name);
        if (spec.is_inline) inline_names.insert(spec.name);
        EXPECT_NE(spec.run, nullptr) << spec.name;
    }
    EXPECT_EQ(names.size(), 65u);
    EXPECT_EQ(inline_names, (std::set<std::string_view>{"account_status", "account_restart",
                                                        "read_theme_color", "save_theme_color"}));
    for (auto name : {"capture_task", "lan_entity_edit", "recurrence_edit_preview", "ai_undo",
                      "backup_restore", "app_release_open", "project_workspace"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
}

TEST(CommandTable, SelectsEveryNameAndOnlyExactBytes) {
    for (const auto& spec : command_table()) {
        const CommandRow* found = select_command(std::string(spec.name));
        ASSERT_NE(found, nullptr) << spec.name;
        EXPECT_EQ(found->name, spec.name);
    }
    for (auto name : {"Account_status", "account_status ", "account-status", " account_status",
                      "ACCOUNT_STATUS", "account_statu", ""}) {
        EXPECT_EQ(select_command(name), nullptr) << name;
    }
    // A name with an embedded zero byte is compared as bytes, not as a C string.
    EXPECT_EQ(select_command(std::string_view("ai_undo\0", 8)), nullptr);
}

TEST(CommandTable, LengthsOutsideTheTableHaveNoCandidates) {
    for (std::size_t length : {0u, 1u, 6u, 22u, 24u, 100u}) {
        EXPECT_TRUE(commands_of_length(length).empty()) << length;
        EXPECT_EQ(select_command(std::string(length, 'a')), nullptr);
    }
    std::size_t widest = 0;
    for (std::size_t length = kShortestCommandName; length <= kLongestCommandName; ++length) {
        for (const auto* spec : commands_of_length(length)) EXPECT_EQ(spec->name.size(), length);
        widest = std::max(widest, commands_of_length(length).size());
    }
    EXPECT_EQ(widest, 8u);
    EXPECT_EQ(commands_of_length(13).size(), 8u);
}

}  // namespace
