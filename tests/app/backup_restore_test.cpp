// The backup_restore command through the dispatcher, and what the commands that put a file in
// place by a rename answer when the directory flush after it fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "platform/private_files.h"
#include "store/database_file.h"
#include "store/database_handle.h"
#include "store/file_bytes.h"

namespace {

namespace fs = std::filesystem;

class BackupRestore : public AppFixture {
  protected:
    CommandResult call(const std::string& args) {
        return dispatch_and_wait(*state_, "backup_restore", args).result;
    }
    fs::path data() const { return home_.path() / "data"; }
    bool logged() const { return fs::exists(home_.path() / "logs/storage-errors.jsonl"); }
};

TEST_F(BackupRestore, ArgumentNameIsRequiredText) {
    start();
    for (const char* args : {"{}", "{\"name\":7}", "{\"name\":null}"}) {
        SCOPED_TRACE(args);
        auto answer = call(args);
        ASSERT_FALSE(answer);
        EXPECT_TRUE(
            answer.error().starts_with("invalid args `name` for command `backup_restore`: "))
            << answer.error();
    }
    auto unlisted = call("{\"name\":\"tavrin.db\"}");
    ASSERT_FALSE(unlisted);
    EXPECT_EQ(unlisted.error(), "请选择列表中的备份");
    EXPECT_FALSE(logged());
}

TEST_F(BackupRestore, RestoredFileIsChosenAtTheNextStart) {
    AppState& state = start();
    auto handle = database_handle(state.database);
    ASSERT_TRUE(handle) << handle.error().text();
    auto created = dispatch_and_wait(state, "backup_create", "{}").result;
    ASSERT_TRUE(created) << created.error();
    const std::string name =
        fs::path(nlohmann::json::parse(*created).get<std::string>()).filename().string();

    auto answer = call(nlohmann::json{{"name", name}}.dump());
    ASSERT_TRUE(answer) << answer.error();
    const std::string recovered = nlohmann::json::parse(*answer).get<std::string>();
    EXPECT_EQ(fs::path(recovered).parent_path(), state.database.database_file.parent_path());
    EXPECT_EQ(resolve_database_file(state.database.database_file.parent_path()),
              fs::path(recovered));
    // The running process keeps its database.
    EXPECT_EQ(database_handle(state.database).value_or(nullptr), *handle);
    EXPECT_FALSE(logged());
}

// Once the rename has taken effect the command answers success, and the failed flush is a line
// of the storage-error log under the command's stage.
TEST_F(BackupRestore, AFailedDirectoryFlushAfterTheRenameIsLoggedNotAnswered) {
    AppState& state = start();
    ASSERT_TRUE(database_handle(state.database));
    auto first = dispatch_and_wait(state, "backup_create", "{}").result;
    ASSERT_TRUE(first) << first.error();
    const std::string listed =
        fs::path(nlohmann::json::parse(*first).get<std::string>()).filename().string();

    fail_directory_sync_for_tests(std::error_code(EIO, std::generic_category()));
    auto backup = dispatch_and_wait(state, "backup_create", "{}").result;
    auto restore = call(nlohmann::json{{"name", listed}}.dump());
    auto theme = dispatch_and_wait(state, "save_theme_color", R"({"color":"#a6d6c3"})").result;
    fail_directory_sync_for_tests({});

    ASSERT_TRUE(backup) << backup.error();
    EXPECT_TRUE(fs::exists(nlohmann::json::parse(*backup).get<std::string>()));
    ASSERT_TRUE(restore) << restore.error();
    EXPECT_EQ(resolve_database_file(data()),
              fs::path(nlohmann::json::parse(*restore).get<std::string>()));
    ASSERT_TRUE(theme) << theme.error();
    EXPECT_EQ(read_file_bytes(data() / "appearance.json"), R"({"color":"#A6D6C3"})");

    std::vector<std::string> stages;
    std::istringstream lines(read_file_bytes(home_.path() / "logs/storage-errors.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        auto record = nlohmann::json::parse(line);
        EXPECT_EQ(record["category"], "filesystem");
        EXPECT_EQ(record["osCode"], std::to_string(EIO));
        stages.push_back(record["stage"].get<std::string>());
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"backup-create", "backup-restore", "theme-save"}));
}

}  // namespace
