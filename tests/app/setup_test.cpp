#include <gtest/gtest.h>

#include "app/app_fixture.h"

namespace {

class SetupTest : public AppFixture {};

TEST_F(SetupTest, WithoutAccountTheWorkspaceIsTheDataDirectoryAndNothingIsCreated) {
    AppState& state = start();
    const auto data = home_.path() / "data";
    EXPECT_EQ(state.preferences.file, data / "appearance.json");
    EXPECT_EQ(state.accounts.app_data_directory, data);
    EXPECT_FALSE(state.accounts.active.has_value());
    EXPECT_EQ(state.database.database_file, data / "tavrin.db");
    EXPECT_EQ(state.runtime.pairing_file, data / "lan-sync.dpapi");
    EXPECT_EQ(state.database.log_file, home_.path() / "logs" / "storage-errors.jsonl");
    EXPECT_EQ(state.database.open, nullptr);
    EXPECT_EQ(state.runtime.status.dump(), R"({"state":"starting"})");
    EXPECT_TRUE(state.sync_task.running());
    EXPECT_FALSE(std::filesystem::exists(data));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "logs"));
}

TEST_F(SetupTest, AnActiveAccountMovesTheWorkspaceIntoItsOwnDirectory) {
    const auto data = home_.path() / "data";
    write_file(
        data / "active-account.json",
        R"({"baseUrl":"https://sync.example.org","expiresAt":"x",)"
        R"("user":{"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","email":"e","displayName":"d"}})");
    AppState& state = start();
    const auto profile = data / "accounts" / "c7a88a1a-da22-579b-b142-3a7fba1edc30";
    EXPECT_EQ(state.database.database_file, profile / "tavrin.db");
    EXPECT_EQ(state.runtime.pairing_file, profile / "lan-sync.dpapi");
    EXPECT_TRUE(state.accounts.active.has_value());
    EXPECT_FALSE(std::filesystem::exists(profile));
}

TEST_F(SetupTest, AnUnreadableAccountEndsTheSetupWithItsText) {
    write_file(home_.path() / "data" / "active-account.json", "{");
    auto failed = setup_app(directories());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "无法读取当前账号。");
}

}  // namespace
