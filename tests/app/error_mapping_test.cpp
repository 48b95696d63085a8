/*
 * Checks which sentence the user gets for a store error and that the technical side goes to the
 * log file and to stderr. Every test points a LocalDatabase at a log path in a temporary directory
 * and calls map_command_error() directly, with no database opened.
 */
#include "app/error_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/file_bytes.h"
#include "store/local_database.h"
#include "store/store_fixture.h"

namespace {

const std::string kConflict = "安排已发生变化，请刷新后重试。";
const std::string kRetry = "未能确认操作结果，请重试；相同操作不会重复保存。";

TEST(ErrorMapping, OnlyTheBareConflictCodeGetsTheConflictSentence) {
    store_test::TempDir dir;
    LocalDatabase database;
    // The logs directory is not created here, so the lines counted below also show that logging
    // makes it.
    database.log_file = dir / "logs/storage-errors.jsonl";
    // The code must match in full and in case: a suffix, lower case, a USER: text or an empty
    // error all fall back to the retry sentence.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"STATE_CONFLICT", kConflict}, {"STATE_CONFLICT: x", kRetry},
        {"state_conflict", kRetry},    {"USER:请选择列表中的备份", kRetry},
        {"SUMMARY_TASK", kRetry},      {"", kRetry},
    };
    testing::internal::CaptureStderr();
    for (const auto& [error, sentence] : cases) {
        EXPECT_EQ(map_command_error(database, shared_policy("plan-update", false), std::nullopt,
                                    StoreError::from_text(error)),
                  sentence)
            << error;
    }
    testing::internal::GetCapturedStderr();
    auto log = read_file_bytes(database.log_file);
    // One line per mapped error, six here, including the one with empty text.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(cases.size()));
}

TEST(ErrorMapping, AnswersTheSameWhenTheLogCannotBeOpened) {
    store_test::TempDir dir;
    LocalDatabase database;
    database.log_file = dir / "storage-errors.jsonl";
    // A directory at the log path makes opening it as a file fail.
    std::filesystem::create_directory(database.log_file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(map_command_error(database, shared_policy("x", false), std::nullopt,
                                StoreError::state_conflict()),
              kConflict);
    EXPECT_EQ(map_command_error(database, shared_policy("x", false), std::nullopt,
                                StoreError::technical("boom")),
              kRetry);
    std::string err = testing::internal::GetCapturedStderr();
    // With no log file to write, the stage must still be found on stderr.
    EXPECT_NE(err.find("\"stage\":\"x\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(database.log_file));
}

TEST(ErrorMapping, AWaitForTheBusyDatabaseAnswersTheBusySentenceUnderEveryFallback) {
    store_test::TempDir dir;
    LocalDatabase database;
    database.log_file = dir / "storage-errors.jsonl";
    // This policy brings its own fallback sentence, which shows that the busy sentence wins over a
    // custom fallback as well as the shared one.
    const ErrorPolicy capture{.stage = "capture",
                              .fallback = "未能确认保存结果，请检查磁盘空间与权限后重试。重试不会重复录入。"};
    testing::internal::CaptureStderr();
    for (const ErrorPolicy& policy : {shared_policy("x", false), capture}) {
        EXPECT_EQ(map_command_error(database, policy, std::nullopt,
                                    StoreError::technical(std::string(kConnectionWaitTimedOut))),
                  "本地数据正忙，请稍后重试；重复提交不会重复录入。");
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
