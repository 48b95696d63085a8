// The backup_restore command through the dispatcher.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "store/database_file.h"
#include "store/database_handle.h"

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

}  // namespace
