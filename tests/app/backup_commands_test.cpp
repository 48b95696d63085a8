#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/app_fixture.h"
#include "app/command_row.h"
#include "app/dispatcher.h"
#include "runtime/clock.h"
#include "store/database_handle.h"
#include "store/open_database.h"
#include "store/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A database written by the program, then its tasks table's root page overwritten.
void damage_database(const fs::path& file) {
    auto opened = open_local_database(file);
    ASSERT_TRUE(opened) << opened.error().text();
    Database& db = *opened->pool;
    ASSERT_EQ(store_test::exec(db,
                               "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                               "WHERE x < 40) INSERT INTO tasks (id, owner_id, title, source, "
                               "created_at) SELECT 'task-' || x, (SELECT owner_id FROM "
                               "local_profile), 'title ' || x, 'temporary', '2024' FROM n"),
              "");
    auto root =
        store_test::query_integer(db, "SELECT rootpage FROM sqlite_master WHERE name = 'tasks'");
    auto page_size = store_test::query_integer(db, "PRAGMA page_size");
    db.close();
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((root - 1) * page_size + 8);
    out << std::string(300, '\xA5');
}

class BackupCommands : public AppFixture {
  protected:
    fs::path data() const { return home_.path() / "data"; }
    fs::path backups() const { return data() / "backups"; }

    CommandResult call(std::string_view name) {
        return dispatch_and_wait(*state_, name, "{}").result;
    }

    std::size_t log_line_count() {
        auto text = read_file_bytes(home_.path() / "logs/storage-errors.jsonl");
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

TEST_F(BackupCommands, ListWithoutBackupsDirectoryIsEmptyAndCreatesNothing) {
    start();
    auto answer = call("backup_list");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "[]");
    EXPECT_FALSE(fs::exists(backups()));
    EXPECT_FALSE(fs::exists(data() / "tavrin.db"));
}

TEST_F(BackupCommands, ListWritesEntriesInRecordOrderNewestFirst) {
    start();
    const std::string own = "20240101T000000-manual-" + kUuid + ".db";
    write_file(backups() / own, "abc");
    for (const char* name : {"zeta.db", ".db", "a.DB", "db", "x.tmp"}) {
        write_file(backups() / name, "");
    }
    fs::create_directory(backups() / "d.db");
    fs::create_symlink(backups() / "zeta.db", backups() / "l.db");
    const std::string b = backups().string();
    const std::string expected = R"([{"name":"zeta.db","path":")" + b +
                                 R"(/zeta.db","bytes":0},{"name":")" + own + R"(","path":")" + b +
                                 "/" + own + R"(","bytes":3},{"name":".db","path":")" + b +
                                 R"(/.db","bytes":0}])";
    auto answer = call("backup_list");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, expected);

    // The listing never opens the database, so damage does not matter to it.
    damage_database(data() / "tavrin.db");
    EXPECT_EQ(call("backup_list").value_or("failed"), expected);
}

TEST_F(BackupCommands, ListFailuresAnswerFixedSentences) {
    start();
    write_file(backups(), "not a directory");
    EXPECT_EQ(call("backup_list").error(), "无法读取备份列表");
    state_->database.database_file = "tavrin.db";
    EXPECT_EQ(call("backup_list").error(), "没有数据库目录");
}

TEST_F(BackupCommands, CreateOpensTheDatabaseAndWritesANamedCopy) {
    start();
    auto first = call("backup_create");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(fs::exists(data() / "tavrin.db"));
    auto second = call("backup_create");
    ASSERT_TRUE(second) << second.error();

    const std::regex name(
        "^[0-9]{8}T[0-9]{6}-manual-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
        "[0-9a-f]{12}\\.db$");
    std::vector<std::string> paths;
    for (const auto& answer : {*first, *second}) {
        auto path = json::parse(answer).get<std::string>();
        fs::path file(path);
        EXPECT_EQ(file.parent_path(), backups());
        auto file_name = file.filename().string();
        EXPECT_EQ(file_name.size(), 62u);
        EXPECT_TRUE(std::regex_match(file_name, name)) << file_name;
        EXPECT_TRUE(fs::is_regular_file(file));
        paths.push_back(path);
    }
    EXPECT_NE(paths[0], paths[1]);

    auto listed = json::parse(call("backup_list").value());
    std::vector<std::string> listed_paths;
    for (const auto& entry : listed) listed_paths.push_back(entry["path"]);
    std::sort(paths.begin(), paths.end());
    std::sort(listed_paths.begin(), listed_paths.end());
    EXPECT_EQ(listed_paths, paths);
}

TEST_F(BackupCommands, CreateNamesTheUtcTimeOfTheCall) {
    start();
    using namespace std::chrono;
    set_fixed_time(sys_days{2026y / 12 / 25} + 15h + 7min + 5s);
    auto answer = call("backup_create");
    set_fixed_time(std::nullopt);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(fs::path(json::parse(*answer).get<std::string>())
                    .filename()
                    .string()
                    .starts_with("20261225T150705-manual-"));
}

TEST_F(BackupCommands, CreateOnADamagedDatabaseAnswersTheHandleSentence) {
    start();
    damage_database(data() / "tavrin.db");
    auto answer = call("backup_create");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), database_corrupt_sentence);
    EXPECT_FALSE(fs::exists(backups()) && !fs::is_empty(backups()));
    EXPECT_EQ(log_line_count(), 1u);
    auto line = json::parse(read_file_bytes(home_.path() / "logs/storage-errors.jsonl"));
    EXPECT_EQ(line["stage"], "open");
}

TEST_F(BackupCommands, CreateWriterFailureAnswersTheBackupSentenceWithoutLogging) {
    start();
    write_file(backups(), "not a directory");
    auto answer = call("backup_create");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "备份失败，请检查磁盘和目录权限。");
    EXPECT_EQ(log_line_count(), 0u);
}

}  // namespace
