// Restoring a listed backup as the database of the next start.
#include "store/restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <regex>

#include "store/backups.h"
#include "store/database_handle.h"
#include "store/local_database.h"
#include "store/open_database.h"
#include "store/store_fixture.h"

using namespace store_test;

namespace {

// Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary);
    out << content;
}

// Sorted because directory_iterator promises no order, and two listings are compared with ==. A
// missing directory gives an empty list through the error_code overload. Subdirectories are not
// entered, so changes inside "backups" need a listing of their own.
std::vector<std::string> names_in(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A profile directory with a current database holding one task.
struct Profile {
    // Must stay the first member: file is built from it, and members are destroyed in reverse
    // order, so current goes before the directory object.
    TempDir dir;
    std::filesystem::path file = dir / "tavrin.db";
    OpenDatabase current;
    Profile() {
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and gtest does
        // not allow that in a constructor.
        auto opened = open_local_database(file);
        EXPECT_TRUE(opened) << opened.error().text();
        current = std::move(*opened);
        add_task("task-before");
    }
    // The id is pasted into the SQL, so it must not contain a quote. The owner is the one of the
    // opened database.
    void add_task(const std::string& id) {
        EXPECT_EQ(exec(*current.pool,
                       "INSERT INTO tasks (id, owner_id, title, source, created_at) "
                       "VALUES ('" +
                           id + "', '" + current.owner_id + "', 'T', 'temporary', '2024')"),
                  "");
    }
    // Gives the path only; tests that need the directory before any backup is written create it
    // themselves.
    std::filesystem::path backups() const { return dir / "backups"; }
    // Returns the bare file name, the form restore_backup accepts, and not the full path that
    // write_backup reports.
    std::string manual_backup() {
        auto path = write_backup(*current.pool, dir.path(), "manual");
        EXPECT_TRUE(path) << path.error().text();
        return std::filesystem::path(path->path).filename().string();
    }
    // Folds both outcomes into one string: the path of the recovered file on success, the sentence
    // for the user on failure. Tests compare it with a sentence or take it as a path.
    std::string answer(std::string_view name) {
        auto restored = restore_backup(file, name);
        return restored ? restored->path : restore_failure_sentence(restored.error().text());
    }
};

// The answer expected when no more specific sentence applies, as for a missing migration table or
// a file of random bytes.
const std::string general(restore_failed_sentence);

TEST(Restore, OnlyAListedNameIsAccepted) {
    Profile p;
    write_file(p.dir / "active-database.txt", "before");
    for (int round = 0; round < 2; ++round) {  // no "backups", then an empty one
        // "tavrin.db" does exist in the profile directory, so it is refused for not being a listed
        // backup and not for being absent.
        for (const char* name : {"tavrin.db", "../tavrin.db", "backups/B.db", "B.db", ""}) {
            SCOPED_TRACE(name);
            const auto before = names_in(p.dir.path());
            EXPECT_EQ(p.answer(name), "请选择列表中的备份");
            EXPECT_EQ(names_in(p.dir.path()), before);
            EXPECT_EQ(read_bytes(p.dir / "active-database.txt"), "before");
        }
        std::filesystem::create_directories(p.backups());
    }
    // "backups" lists only B: nothing else is accepted.
    const std::string listed = p.manual_backup();
    // Inside "backups", "./" plus the listed name leads to the real backup file, so a mere test
    // for existence would let it through. The name has to equal the listed one exactly.
    for (const std::string& name : std::vector<std::string>{
             "B.db", "../tavrin.db", "backups/" + listed, listed + "x", "./" + listed}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(p.answer(name), "请选择列表中的备份");
    }
    EXPECT_EQ(restore_failure_sentence(missing_database_directory_text), "没有数据库目录");
    // A bare "tavrin.db" has an empty parent path, which is the missing directory meant here. The
    // backup name is a listed one, so it cannot be the cause of the failure.
    auto no_directory = restore_backup("tavrin.db", listed);
    ASSERT_FALSE(no_directory);
    EXPECT_EQ(no_directory.error().text(), "没有数据库目录");
}

TEST(Restore, ABackupFailingACheckIsRefusedAndNothingChanges) {
    // make has to leave its file at the given target; the loop below then restores it. It also
    // gets the profile, so a case can start from a real backup or ignore it and write the file
    // from nothing.
    struct Case {
        const char* name;
        std::function<void(Profile&, const std::filesystem::path&)> make;
        std::string answer;
    };
    // Starts from a real backup, so a case differs from a restorable file only by its sql. The
    // rename leaves the target as the one backup. A failed ASSERT in here leaves only this lambda,
    // not the test.
    auto migrated_copy = [](Profile& p, const std::filesystem::path& target,
                            const std::string& sql) {
        const auto made = p.backups() / p.manual_backup();
        std::filesystem::rename(made, target);
        if (sql.empty()) return;
        auto db = open_database(target);
        ASSERT_EQ(exec(*db, sql), "");
        db->close();
    };
    const std::vector<Case> cases = {
        {"damaged page and broken references",
         [&](Profile& p, const std::filesystem::path& target) {
             // This file has two faults at once, a bad page and an event whose owner and task do
             // not exist. The expected answer names the integrity check, so that check has to be
             // reported before the reference check. Foreign keys are off so that the insert
             // succeeds; the recursion counts x from 1 to 40 and gives tasks 41 rows.
             migrated_copy(p, target,
                           "PRAGMA foreign_keys = OFF; "
                           "INSERT INTO domain_events VALUES ('e1', 'nobody', 'missing', "
                           "'task_captured', '', '{}');"
                           "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE "
                           "x < 40) INSERT INTO tasks (id, owner_id, title, source, created_at) "
                           "SELECT 'more-' || x, (SELECT owner_id FROM local_profile), 'T', "
                           "'temporary', '2024' FROM n");
             auto db = open_database(target);
             const auto root =
                 query_integer(*db, "SELECT rootpage FROM sqlite_master WHERE name = 'tasks'");
             const auto page = query_integer(*db, "PRAGMA page_size");
             db->close();
             // in together with out keeps the existing bytes; out alone would empty the file.
             std::fstream out(target, std::ios::binary | std::ios::in | std::ios::out);
             // SQLite numbers pages from 1, so page r starts at (r - 1) * page size: root 5 with
             // 4096-byte pages gives 16384, and the write begins at 16392. The first 8 header
             // bytes of the page stay intact and the 300 bytes after them are overwritten.
             out.seekp((root - 1) * page + 8);
             out << std::string(300, '\xA5');
         },
         "备份完整性检查未通过"},
        {"journal row naming a missing task",
         [&](Profile& p, const std::filesystem::path& target) {
             // Here the owner exists and only the task is missing, and the pages are intact, so
             // the reference check is what refuses the file.
             migrated_copy(
                 p, target,
                 "PRAGMA foreign_keys = OFF; INSERT INTO domain_events VALUES ('e1', "
                 "(SELECT owner_id FROM local_profile), 'missing', 'task_captured', '', '{}')");
         },
         "备份存在损坏的引用"},
        {"no profile row",
         [&](Profile& p, const std::filesystem::path& target) {
             // Tasks carry the owner_id of the profile, so they are deleted before the profile
             // row.
             migrated_copy(p, target, "DELETE FROM tasks; DELETE FROM local_profile");
         },
         "不支持此备份版本"},
        {"two profile rows (hand-built)",
         [](Profile&, const std::filesystem::path& target) {
             // Built from nothing with bare tables, which put no limit on the number of profile
             // rows. Version 1 is recorded as successful, so the second profile row is what the
             // case is about.
             auto db = open_database(target);
             ASSERT_EQ(exec(*db,
                            "CREATE TABLE local_profile (owner_id TEXT, device_id TEXT);"
                            "INSERT INTO local_profile VALUES ('a', 'b'), ('c', 'd');"
                            "CREATE TABLE _schema_migrations (version BIGINT PRIMARY KEY, "
                            "success BOOLEAN NOT NULL);"
                            "INSERT INTO _schema_migrations VALUES (1, 1)"),
                       "");
             db->close();
         },
         "不支持此备份版本"},
        {"version 26 recorded",
         [&](Profile& p, const std::filesystem::path& target) {
             // The tables remain those of a fresh backup; only the recorded version differs, and
             // that alone must cause the refusal.
             migrated_copy(p, target,
                           "INSERT INTO _schema_migrations VALUES (26, 'x', "
                           "CURRENT_TIMESTAMP, 1, x'00', 0)");
         },
         "不支持此备份版本"},
        {"no successful version",
         [&](Profile& p, const std::filesystem::path& target) {
             // The version rows are still there, but none counts as successful. This gets the
             // version sentence, while dropping the table in the next case gets the general one.
             migrated_copy(p, target, "UPDATE _schema_migrations SET success = 0");
         },
         "不支持此备份版本"},
        {"no migration table",
         [&](Profile& p, const std::filesystem::path& target) {
             migrated_copy(p, target, "DROP TABLE _schema_migrations");
         },
         general},
        {"4 KiB of random bytes",
         [](Profile&, const std::filesystem::path& target) {
             // The fixed seed gives the same bytes on each run, so a failure can be repeated.
             std::mt19937 random(7);
             std::string bytes(4096, '\0');
             for (auto& b : bytes) b = static_cast<char>(random());
             write_file(target, bytes);
         },
         general},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p;
        // Needed by the cases that never call manual_backup and write straight to the target.
        std::filesystem::create_directories(p.backups());
        write_file(p.dir / "active-database.txt", "previous");
        c.make(p, p.backups() / "x.db");
        // Taken after make, so the files a case creates count as the starting state and only
        // traces of the restore show up as a difference.
        const auto before = names_in(p.dir.path());
        const auto backups_before = names_in(p.backups());
        EXPECT_EQ(p.answer("x.db"), c.answer);
        EXPECT_EQ(names_in(p.dir.path()), before);
        EXPECT_EQ(names_in(p.backups()), backups_before);  // the read-only check left nothing
        EXPECT_EQ(read_bytes(p.dir / "active-database.txt"), "previous");
    }
}

TEST(Restore, AHealthyBackupBecomesTheDatabaseOfTheNextStart) {
    Profile p;
    LocalDatabase state;
    state.database_file = p.file;
    state.log_file = p.dir / "logs/storage-errors.jsonl";
    // Opened before the restore and held to the end of the test, standing for the running process
    // whose database must not change under it.
    auto handle = database_handle(state);
    ASSERT_TRUE(handle) << handle.error().text();

    const std::string name = p.manual_backup();
    const std::string answer = p.answer(name);
    const std::filesystem::path recovered(answer);
    // The recovered file lies beside the current database, not in "backups".
    EXPECT_EQ(recovered.parent_path(), p.dir.path());
    const std::string recovered_name = recovered.filename().string();
    // The name holds a random UUID in lower case: the 4 opening the third group is the version,
    // and 8, 9, a or b opening the fourth is the variant.
    EXPECT_TRUE(std::regex_match(recovered_name,
                                 std::regex("^recovered-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                            "[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.db$")))
        << answer;
    // The marker holds the bare file name without a path or a line break; a trailing newline would
    // fail this comparison.
    EXPECT_EQ(read_bytes(p.dir / "active-database.txt"), recovered_name);
    // "recovered-" is 10 characters, the UUID 36 and ".db" 3, which makes 49.
    EXPECT_EQ(recovered_name.size(), 49u);
    struct stat info {};
    ASSERT_EQ(::stat(recovered.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. Only the owner may read and write the copy.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& entry : names_in(p.dir.path())) {
        // No file with this longer prefix may stay behind. The marker itself is
        // "active-database.txt", with a dot where the prefix has a hyphen, so it does not match.
        EXPECT_FALSE(entry.starts_with("active-database-")) << entry;
    }
    {
        auto copy = open_database(recovered);
        EXPECT_EQ(query_integer(*copy, "SELECT max(version) FROM _schema_migrations WHERE success"),
                  latest_schema_version());
        // One id without a comma shows both that the task was carried over and that it is the only
        // one.
        EXPECT_EQ(query_text(*copy, "SELECT group_concat(id) FROM tasks"), "task-before");
        copy->close();
    }
    // The process keeps its database: a later write lands in the old file.
    ASSERT_EQ(exec(*(*handle)->pool,
                   "INSERT INTO tasks (id, owner_id, title, source, created_at) "
                   "VALUES ('task-after', '" +
                       (*handle)->owner_id + "', 'T', 'temporary', '2024')"),
              "");
    // Read through the pool the profile opened on tavrin.db, not through the handle that wrote the
    // row, so the row must really be in the old file.
    EXPECT_EQ(query_integer(*p.current.pool, "SELECT count(*) FROM tasks WHERE id = 'task-after'"),
              1);
    {
        auto copy = open_database(recovered);
        EXPECT_EQ(query_integer(*copy, "SELECT count(*) FROM tasks WHERE id = 'task-after'"), 0);
    }
    // A second restore replaces the marker; the first recovered file stays.
    const std::string second = p.answer(name);
    // Each restore makes a file with a new name, even from the same backup, so an earlier
    // recovered file is not overwritten.
    EXPECT_NE(second, answer);
    EXPECT_EQ(read_bytes(p.dir / "active-database.txt"),
              std::filesystem::path(second).filename().string());
    EXPECT_TRUE(std::filesystem::exists(recovered));
}

TEST(Restore, AnOlderBackupIsUpgradedInItsCopyOnly) {
    if (latest_schema_version() < 2) GTEST_SKIP() << "a single migration";
    // At most 14 but below the latest in any case: a latest version of 20 gives 14, and one of 10
    // gives 9. With a single migration there would be no older version, hence the skip above.
    const std::int64_t old_version = std::min<std::int64_t>(14, latest_schema_version() - 1);
    Profile p;
    const auto old_file = p.dir / "old.db";
    make_database_at_version(old_file, old_version);
    std::filesystem::create_directories(p.backups());
    {
        auto db = open_database(old_file);
        // A backup without a profile row is refused as unsupported, so the old database needs one
        // before it is copied.
        ASSERT_EQ(exec(*db, "INSERT INTO local_profile VALUES (1, 'o', 'd')"), "");
        // VACUUM INTO writes a complete copy as a new single file, so the backup does not depend
        // on any journal beside old.db.
        ASSERT_EQ(exec(*db, "VACUUM INTO '" + (p.backups() / "old.db").string() + "'"), "");
    }
    const std::string old_bytes = read_bytes(p.backups() / "old.db");
    const std::string answer = p.answer("old.db");
    // A refusal would be a sentence and not a path below the profile directory, so this prefix
    // tells success from failure before the answer is opened as a database.
    ASSERT_TRUE(answer.starts_with(p.dir.path().string())) << answer;
    auto copy = open_database(answer);
    EXPECT_EQ(query_integer(*copy, "SELECT max(version) FROM _schema_migrations WHERE success"),
              latest_schema_version());
    // The copy was upgraded, yet the backup it came from must not differ in a single byte.
    EXPECT_EQ(read_bytes(p.backups() / "old.db"), old_bytes);
    std::vector<std::string> upgrades;
    // The upgrade leaves a backup of its own in the same directory. It is found by the middle part
    // of its name, and there must be exactly one.
    for (const auto& entry : names_in(p.backups())) {
        if (entry.find("-before-upgrade-") != std::string::npos) upgrades.push_back(entry);
    }
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].size(), 70u);
}

TEST(Restore, WorksWhileTheCurrentDatabaseIsDamaged) {
    Profile p;
    const std::string name = p.manual_backup();
    // Closed before the file is changed underneath it, so no open connection writes over the
    // damage.
    p.current.pool->close();
    {
        std::fstream out(p.file, std::ios::binary | std::ios::in | std::ios::out);
        // The SQLite file header takes the first 100 bytes and stays valid. The write hits the
        // rest of page 1, where the schema table begins, so the file still looks like a database
        // but cannot be used as one.
        out.seekp(100);
        out << std::string(300, '\xA5');
    }
    LocalDatabase state;
    state.database_file = p.file;
    state.log_file = p.dir / "logs/storage-errors.jsonl";
    auto handle = database_handle(state);
    // Confirms that the damage really stops the current database from opening; otherwise the
    // restore below would prove nothing.
    ASSERT_FALSE(handle);
    const std::string answer = p.answer(name);
    EXPECT_TRUE(answer.ends_with(".db") && answer.find("recovered-") != std::string::npos)
        << answer;
}

TEST(RestoreTime, AddsWholeDaysInUtcWithinTheSupportedRange) {
    using std::chrono::sys_days;
    using namespace std::chrono;
    // 08:00 at +08:00 is midnight UTC, and 30 days after 31 January 2026 is 2 March. A start
    // without an offset is refused as invalid. 1 << 62 days would overflow 64 bits when turned
    // into seconds, so it must end as a range error and not wrap around.
    const struct {
        const char* start;
        std::int64_t days;
        std::string error;  // empty: success
        std::int64_t seconds;
        std::uint32_t nanoseconds;
    } cases[] = {
        {"2026-01-31T08:00:00+08:00", 30, "",
         sys_days(year(2026) / 3 / 2).time_since_epoch().count() * 86400, 0},
        {"2024-05-01T08:00:00.5Z", 1, "",
         sys_days(year(2024) / 5 / 2).time_since_epoch().count() * 86400 + 8 * 3600, 500000000},
        {"9000-01-01T00:00:00Z", 30, "",
         sys_days(year(9000) / 1 / 31).time_since_epoch().count() * 86400, 0},
        {"2024-05-01T08:00:00", 30, "USER:恢复时间记录无效", 0, 0},
        {"x", 30, "USER:恢复时间记录无效", 0, 0},
        {"2024-05-01T08:00:00Z", std::int64_t{1} << 62, "USER:恢复时间超出范围", 0, 0},
        {"2024-05-01T08:00:00Z", 100000000, "USER:恢复时间超出范围", 0, 0},
        {"2024-05-01T08:00:00Z", -100000000, "USER:恢复时间超出范围", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        auto end = parse_restore_time(c.start, c.days);
        if (!c.error.empty()) {
            ASSERT_FALSE(end);
            // The raw error text is compared, so the expected strings include the "USER:" mark.
            EXPECT_EQ(end.error().text(), c.error);
            continue;
        }
        ASSERT_TRUE(end) << end.error().text();
        // Whole seconds and the fraction are kept apart: .5 leaves the seconds alone and gives
        // 500000000 nanoseconds.
        EXPECT_EQ(end->seconds.time_since_epoch().count(), c.seconds);
        EXPECT_EQ(end->nanoseconds, c.nanoseconds);
    }
    // 9999-12-31 plus 92 093 705 days is 262143-12-31, the last supported day; one more is not.
    EXPECT_TRUE(parse_restore_time("9999-12-31T23:59:59.999Z", 92093705));
    // The accepted start lies at the end of its day and this refused one at the very beginning, so
    // the limit depends on the day and not on the time of day.
    EXPECT_FALSE(parse_restore_time("9999-12-31T00:00:00Z", 92093706));
}

}  // namespace
