#include "theme_preferences/theme_preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "store/file_bytes.h"
#include "store/store_fixture.h"

namespace {

namespace fs = std::filesystem;

bool has_temporary_file(const fs::path& dir) {
    if (!fs::is_directory(dir)) return false;
    for (const auto& entry : fs::directory_iterator(dir)) {
        auto name = entry.path().filename().string();
        if (name.starts_with("appearance-") && name.ends_with(".tmp")) return true;
    }
    return false;
}

TEST(ThemeColor, ValidatesSevenBytesAndUpperCases) {
    EXPECT_EQ(validate_theme_color("#a6d6c3").value_or("?"), "#A6D6C3");
    EXPECT_EQ(validate_theme_color("#BDE7EE").value_or("?"), "#BDE7EE");
    for (std::string bad :
         {"A6D6C3", "#A6D6C", "#A6D6C3 ", " #A6D6C3", "#G6D6C3", "", "#A6D6C3A", "#ＡＡＡＡＡＡ"}) {
        auto result = validate_theme_color(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error(), "请选择有效的颜色。");
    }
}

TEST(ThemeSave, WritesTheCompactUpperCaseRecordPrivately) {
    store_test::TempDir dir;
    ThemePreferences preferences;
    preferences.file = dir / "data/com.tavrin.desktop/appearance.json";
    auto old_mask = ::umask(022);
    auto saved = save_theme_preferences(preferences, "#a6d6c3");
    ::umask(old_mask);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(read_file_bytes(preferences.file), R"({"color":"#A6D6C3"})");
    struct stat info {};
    ASSERT_EQ(::stat(preferences.file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(preferences.file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(has_temporary_file(preferences.file.parent_path()));
}

TEST(ThemeSave, FailuresLeaveThePreviousFileAndNoTemporaryFile) {
    store_test::TempDir dir;
    ThemePreferences preferences;
    preferences.file = dir / "appearance.json";
    ASSERT_TRUE(save_theme_preferences(preferences, "#112233"));
    const std::string before = read_file_bytes(preferences.file);
    auto refused = save_theme_preferences(preferences, "#G6D6C3");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "请选择有效的颜色。");
    EXPECT_EQ(read_file_bytes(preferences.file), before);

    ThemePreferences blocked;
    blocked.file = dir / "blocked/appearance.json";
    fs::create_directories(blocked.file);  // a directory stands at the file's path
    auto result = save_theme_preferences(blocked, "#112233");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "无法保存主题设置。");
    EXPECT_FALSE(has_temporary_file(blocked.file.parent_path()));

    ThemePreferences under_file;
    write_file_bytes(dir / "plain", "x");
    under_file.file = dir / "plain/appearance.json";
    auto under = save_theme_preferences(under_file, "#112233");
    ASSERT_FALSE(under);
    EXPECT_EQ(under.error(), "无法保存主题设置。");
    EXPECT_EQ(read_file_bytes(dir / "plain"), "x");
}

}  // namespace
