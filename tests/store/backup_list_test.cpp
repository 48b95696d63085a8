#include "store/backup_list.h"

#include <gtest/gtest.h>

#include "store/file_bytes.h"
#include "store/store_fixture.h"
#include "store/text_chars.h"

namespace {

namespace fs = std::filesystem;

TEST(ListBackups, NoDirectoryGivesAnEmptyListAndCreatesNothing) {
    store_test::TempDir dir;
    auto listed = list_backups(dir.path());
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(fs::exists(dir / "backups"));
}

TEST(ListBackups, KeepsRegularDotDbFilesNewestFirst) {
    store_test::TempDir dir;
    fs::create_directory(dir / "backups");
    const std::string own = "20240101T000000-manual-0f8fad5b-d9cb-469f-a165-70867728950e.db";
    const std::string older =
        "20230101T000000-before-upgrade-0f8fad5b-d9cb-469f-a165-70867728950e.db";
    write_file_bytes(dir / "backups" / own, "abc");
    write_file_bytes(dir / "backups" / older, "");
    for (const char* name : {"zeta.db", ".db", "a.DB", "db", "x.tmp"}) {
        write_file_bytes(dir / "backups" / name, "12345");
    }
    fs::create_directory(dir / "backups/d.db");
    fs::create_symlink(dir / "backups/zeta.db", dir / "backups/l.db");

    auto listed = list_backups(dir.path());
    ASSERT_TRUE(listed);
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"zeta.db", own, older, ".db"}));
    EXPECT_EQ((*listed)[1].bytes, 3u);
    EXPECT_EQ((*listed)[0].bytes, 5u);
    EXPECT_EQ((*listed)[1].path, (dir / "backups" / own).string());
}

TEST(ListBackups, NamesAreConvertedLossily) {
    store_test::TempDir dir;
    fs::create_directory(dir / "backups");
    write_file_bytes(dir / "backups" / "bad\xff.db", "");
    auto listed = list_backups(dir.path());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, "bad\uFFFD.db");
    EXPECT_TRUE((*listed)[0].path.ends_with("/backups/bad\uFFFD.db"));
}

TEST(ListBackups, AFileNamedBackupsFails) {
    store_test::TempDir dir;
    write_file_bytes(dir / "backups", "");
    auto listed = list_backups(dir.path());
    ASSERT_FALSE(listed);
    EXPECT_NE(listed.error().text().find("(os error 20)"), std::string::npos) << listed.error().text();
}

TEST(TextChars, LossyConversionReplacesMaximalSubparts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ok 任务", "ok 任务"},
        {"\xff", "\uFFFD"},
        {"\xe4\xbb", "\uFFFD"},  // a cut three-byte sequence: one replacement
        {"\xe4\xbb"
         "a",
         "\uFFFD"
         "a"},
        {"\xc0\xaf", "\uFFFD\uFFFD"},            // overlong lead bytes are never valid
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xf0\x9f\x98\x80", "😀"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(to_valid_utf8(bytes), text);
}

}  // namespace
