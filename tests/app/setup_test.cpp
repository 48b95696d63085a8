/*
 * Checks the paths and the account that start() puts into AppState, with no account file, with a
 * good one and with damaged ones. The account decides which directory holds the database and the
 * pairing file. Start-up works these paths out without creating the directories, so a test must
 * write its account file before calling start().
 */
#include <gtest/gtest.h>

#include "accounts/account_state.h"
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
    // The database is not opened during start-up; only its path is set.
    EXPECT_EQ(state.database.open, nullptr);
    EXPECT_EQ(state.runtime.status.dump(), R"({"state":"starting"})");
    EXPECT_TRUE(state.sync_task.running());
    // Looking for an account or preferences must not create the data directory.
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
    // The directory name is not the user id from the file. It is compared as a fixed value,
    // because a change in how it is derived would leave existing profiles behind in a directory no
    // longer looked at.
    const auto profile = data / "accounts" / "c7a88a1a-da22-579b-b142-3a7fba1edc30";
    EXPECT_EQ(state.database.database_file, profile / "tavrin.db");
    EXPECT_EQ(state.runtime.pairing_file, profile / "lan-sync.dpapi");
    EXPECT_TRUE(state.accounts.active.has_value());
    EXPECT_FALSE(std::filesystem::exists(profile));
}

// A file that is no account record, and one whose user id is not valid: the workspace of the
// data directory opens signed out, the file stays, and the status names it.
TEST_F(SetupTest, ADamagedAccountFileOpensTheDataDirectorySignedOut) {
    // The first text is incomplete JSON; the second has every field, but its user id is not a
    // UUID.
    const std::string damaged[] = {
        "{",
        R"({"baseUrl":"https://a","expiresAt":"x","user":{"id":"abc","email":"e",)"
        R"("displayName":"d"}})",
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        const auto data = home_.path() / "data";
        const auto file = data / "active-account.json";
        write_file(file, text);
        AppState& state = start();
        EXPECT_FALSE(state.accounts.active.has_value());
        EXPECT_EQ(state.database.database_file, data / "tavrin.db");
        EXPECT_EQ(state.runtime.pairing_file, data / "lan-sync.dpapi");
        EXPECT_EQ(state.accounts.unreadable_file, file);
        // The damaged file must keep its exact bytes; start-up neither repairs nor removes it.
        EXPECT_EQ(read_file_bytes(file), text);
        // The unreadableAccountFile key appears because a path is passed in. The path is pasted
        // into the expected JSON unescaped, so it must hold no quote or backslash.
        EXPECT_EQ(
            account_status_json(state.accounts.active, "https://h", state.accounts.unreadable_file)
                .dump(),
            R"({"baseUrl":"https://h","expiresAt":null,"unreadableAccountFile":")" + file.string() +
                R"(","user":null})");
        // Ends this state before the next round writes its file, so that each start() reads its
        // own text.
        state_.reset();
    }
}

}  // namespace
