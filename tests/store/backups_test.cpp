// Writing backups with VACUUM INTO.
#include "store/backups.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <regex>

#include "runtime/clock.h"
#include "store/open_database.h"
#include "store/private_files.h"
#include "store/store_fixture.h"

using namespace store_test;

namespace {

std::vector<std::string> names_in(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

struct Opened {
    TempDir dir;
    OpenDatabase db;
    Opened() {
        auto opened = open_local_database(dir / "tavrin.db");
        EXPECT_TRUE(opened) << opened.error().text();
        db = std::move(*opened);
        EXPECT_EQ(exec(*db.pool,
                       "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n "
                       "WHERE x < 200) INSERT INTO tasks (id, owner_id, title, source, "
                       "created_at) SELECT 'task-' || x, '" +
                           db.owner_id + "', printf('%.300c', 'x'), 'temporary', '2024' FROM n"),
                  "");
    }
};

TEST(WriteBackup, WritesAPrivateCompleteCopyUnderAUniqueName) {
    Opened o;
    auto path = write_backup(*o.db.pool, o.dir.path(), "manual");
    ASSERT_TRUE(path) << path.error().text();
    const std::filesystem::path file(path->path);
    EXPECT_EQ(file.parent_path(), o.dir / "backups");
    const std::string name = file.filename().string();
    EXPECT_EQ(name.size(), 62u);
    EXPECT_TRUE(
        std::regex_match(name, std::regex("^[0-9]{8}T[0-9]{6}-manual-[0-9a-f]{8}-[0-9a-f]{4}-"
                                          "4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.db$")))
        << name;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(names_in(o.dir / "backups").size(), 1u);  // no temporary file left

    auto copy = open_database(file);
    EXPECT_EQ(query_text(*copy, "PRAGMA integrity_check"), "ok");
    const std::string tasks = "SELECT * FROM tasks ORDER BY rowid";
    EXPECT_EQ(dump_rows(*copy, tasks), dump_rows(*o.db.pool, tasks));
    EXPECT_EQ(dump_rows(*copy, "SELECT * FROM local_profile"),
              dump_rows(*o.db.pool, "SELECT * FROM local_profile"));
}

TEST(WriteBackup, TwoBackupsInOneSecondGetTwoNames) {
    Opened o;
    set_fixed_time(Instant(std::chrono::seconds(1767225600)));  // 2026-01-01T00:00:00Z
    auto first = write_backup(*o.db.pool, o.dir.path(), "manual");
    auto second = write_backup(*o.db.pool, o.dir.path(), "manual");
    set_fixed_time(std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_TRUE(
        std::filesystem::path(first->path).filename().string().starts_with("20260101T000000-manual-"));
    EXPECT_EQ(names_in(o.dir / "backups").size(), 2u);
}

TEST(WriteBackup, AFailedWriteLeavesNoFile) {
    Opened o;
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto path = write_backup(*o.db.pool, o.dir.path(), "manual");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    ASSERT_FALSE(path);
    EXPECT_NE(path.error().text().find("(code: "), std::string::npos) << path.error().text();
    EXPECT_TRUE(names_in(o.dir / "backups").empty());
    // The database in use is untouched and still works.
    EXPECT_EQ(query_integer(*o.db.pool, "SELECT count(*) FROM tasks"), 200);
}

// The copy is flushed by the program before it is renamed; the flush reports the file
// system's failure rather than passing over it.
TEST(WriteBackup, TheFlushBeforeTheRenameReportsItsFailure) {
    TempDir dir;
    ASSERT_TRUE(write_private_file(dir / "written", "bytes"));
    EXPECT_TRUE(flush_file(dir / "written"));
    auto missing = flush_file(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("(os error 2)"), std::string::npos) << missing.error().text();
}

}  // namespace
