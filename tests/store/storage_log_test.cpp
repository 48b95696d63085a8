#include "store/storage_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "store/file_bytes.h"
#include "store/local_database.h"
#include "store/store_fixture.h"

namespace {

using namespace std::chrono;

const Instant kChristmas = sys_days{2026y / 12 / 25} + 15h + 7min + 5s;

nlohmann::json record_of(std::string_view error, std::optional<std::string_view> id = {}) {
    return nlohmann::json::parse(storage_error_line("inbox-list", id, error, kChristmas));
}

TEST(StorageLog, WritesTheExactRecordToFileAndStderr) {
    store_test::TempDir dir;
    LocalDatabase database;
    database.log_file = dir / "storage-errors.jsonl";
    set_fixed_time(kChristmas);
    testing::internal::CaptureStderr();
    log_storage_error(
        database, "inbox-list", std::nullopt,
        "error returned from database: (code: 2067) UNIQUE constraint failed: tasks.id");
    std::string err = testing::internal::GetCapturedStderr();
    set_fixed_time(std::nullopt);

    const std::string expected =
        "{\"at\":\"2026-12-25T15:07:05+00:00\",\"category\":\"sqlite\",\"event\":"
        "\"local_storage_error\",\"operationId\":null,\"osCode\":null,\"sqliteCode\":\"2067\","
        "\"stage\":\"inbox-list\"}\n";
    EXPECT_EQ(read_file_bytes(database.log_file), expected);
    EXPECT_EQ(err, expected);
}

TEST(StorageLog, ClassifiesByTheCodesInTheText) {
    struct Case {
        std::string error;
        std::string category;
        nlohmann::json sqlite;
        nlohmann::json os;
    };
    const std::vector<Case> cases = {
        {"Permission denied (os error 13)", "filesystem", nullptr, "13"},
        {"(code: 5) busy (os error 2)", "sqlite", "5", "2"},
        {"(code: abc) MIGRATION 11 failed", "migration", nullptr, nullptr},
        {"(code: 11) a (code: 14) b", "sqlite", "11", nullptr},
        {"(code: ) x", "storage", nullptr, nullptr},
        {"DATABASE_CORRUPT", "storage", nullptr, nullptr},
        {"(code: 0042) x", "sqlite", "0042", nullptr},
        {"(os error ) then migration", "migration", nullptr, nullptr},
        {"", "storage", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto record = record_of(c.error);
        EXPECT_EQ(record["category"], c.category);
        EXPECT_EQ(record["sqliteCode"], c.sqlite);
        EXPECT_EQ(record["osCode"], c.os);
        EXPECT_EQ(record["event"], "local_storage_error");
    }
}

TEST(StorageLog, NeverCopiesTheErrorText) {
    auto line = storage_error_line("login", std::nullopt, "password=hunter2 (code: 1)", kChristmas);
    EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST(StorageLog, CanonicalisesTheOperationId) {
    const std::string canonical = "0f8fad5b-d9cb-469f-a165-70867728950e";
    for (std::string_view id :
         {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", "0F8FAD5BD9CB469FA16570867728950E",
          "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"}) {
        EXPECT_EQ(record_of("x", id)["operationId"], canonical) << id;
    }
    for (std::string_view id : {"nope", " 0f8fad5b-d9cb-469f-a165-70867728950e",
                                "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e"}) {
        EXPECT_TRUE(record_of("x", id)["operationId"].is_null()) << id;
    }
    EXPECT_TRUE(record_of("x")["operationId"].is_null());
}

TEST(StorageLog, FormatsTheFractionAsShortAsExact) {
    const std::vector<std::pair<long long, std::string>> cases = {
        {0, "2026-12-25T15:07:05+00:00"},
        {120000000, "2026-12-25T15:07:05.120+00:00"},
        {120500000, "2026-12-25T15:07:05.120500+00:00"},
        {1500, "2026-12-25T15:07:05.000001500+00:00"},
    };
    for (const auto& [nanos, text] : cases) {
        EXPECT_EQ(format_log_time(kChristmas + nanoseconds(nanos)), text);
    }
}

TEST(StorageLog, CreatesMissingDirectoriesPrivately) {
    store_test::TempDir dir;
    LocalDatabase database;
    database.log_file = dir / "state/logs/storage-errors.jsonl";
    auto old_mask = ::umask(022);
    testing::internal::CaptureStderr();
    log_storage_error(database, "open", std::nullopt, "DATABASE_CORRUPT");
    testing::internal::GetCapturedStderr();
    ::umask(old_mask);

    struct stat info {};
    ASSERT_EQ(::stat((dir / "state").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "state/logs").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(database.log_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto text = read_file_bytes(database.log_file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(nlohmann::json::parse(text)["stage"], "open");
}

TEST(StorageLog, NeverFollowsALinkAtTheLogsNameAndNarrowsAWideDirectory) {
    store_test::TempDir dir;
    std::filesystem::create_directories(dir / "logs");
    ::chmod((dir / "logs").c_str(), 0777);
    const auto target = dir / "elsewhere.txt";
    { std::ofstream(target) << "unchanged"; }
    LocalDatabase database;
    database.log_file = dir / "logs/storage-errors.jsonl";
    std::filesystem::create_symlink(target, database.log_file);

    testing::internal::CaptureStderr();
    log_storage_error(database, "list", std::nullopt, "Invalid calendar date");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nlohmann::json::parse(err)["stage"], "list");  // the copy on stderr is still made
    EXPECT_EQ(read_file_bytes(target), "unchanged");
    EXPECT_TRUE(std::filesystem::is_symlink(database.log_file));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "logs").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // With the link gone the next record is written into a private file of its own.
    std::filesystem::remove(database.log_file);
    testing::internal::CaptureStderr();
    log_storage_error(database, "list", std::nullopt, "Invalid calendar date");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(nlohmann::json::parse(read_file_bytes(database.log_file))["stage"], "list");
}

TEST(StorageLog, ConcurrentRecordsNeverInterleave) {
    store_test::TempDir dir;
    LocalDatabase database;
    database.log_file = dir / "storage-errors.jsonl";
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&database, t] {
            for (int i = 0; i < 50; ++i) {
                log_storage_error(database, "stage-" + std::to_string(t),
                                  "0f8fad5b-d9cb-469f-a165-70867728950e", "(code: 5) locked");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    testing::internal::GetCapturedStderr();

    std::istringstream lines(read_file_bytes(database.log_file));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        auto record = nlohmann::json::parse(line);
        EXPECT_EQ(record.size(), 7u);
        ++count;
    }
    EXPECT_EQ(count, 16 * 50);
}

}  // namespace
