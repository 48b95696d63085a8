/*
 * Runs the theme colour commands through the dispatcher and compares their answers with the bytes
 * of appearance.json. Reading and saving share that one file, so tests either write it directly
 * and read through the command, or save and inspect the file. Each test calls start() first, since
 * read() and save() use the state it creates.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"

namespace {

namespace fs = std::filesystem;

class ThemeCommands : public AppFixture {
  protected:
    fs::path file() const { return home_.path() / "data/appearance.json"; }

    CommandResult read() { return dispatch_and_wait(*state_, "read_theme_color", "{}").result; }
    CommandResult save(std::string_view args) {
        return dispatch_and_wait(*state_, "save_theme_color", args).result;
    }

    // A missing directory counts as having no temporary file; iterating over it would throw
    // instead.
    bool has_temporary_file() const {
        if (!fs::is_directory(file().parent_path())) return false;
        for (const auto& entry : fs::directory_iterator(file().parent_path())) {
            auto name = entry.path().filename().string();
            if (name.starts_with("appearance-") && name.ends_with(".tmp")) return true;
        }
        return false;
    }
};

TEST_F(ThemeCommands, ReadAnswersTheStoredColourOrAnError) {
    start();
    // With no file stored, the default colour is the answer, and reading must not create the
    // directory.
    auto absent = read();
    ASSERT_TRUE(absent) << absent.error();
    EXPECT_EQ(*absent, R"({"color":"#BDE7EE"})");
    EXPECT_FALSE(fs::exists(file().parent_path()));

    struct Case {
        std::string content;
        std::string answer;  // the answer text, or the error text
        bool ok;
    };
    const std::string unreadable = "无法读取主题设置。";
    // Lower case is raised on reading, while an extra key and trailing white space are accepted.
    // Text after the object, a repeated key, a wrong type or a missing colour make the file
    // unreadable. A colour that is text but malformed gets the other sentence.
    const std::vector<Case> cases = {
        {"{\"color\":\"#a6d6c3\",\"x\":1}\r\n\t ", R"({"color":"#A6D6C3"})", true},
        {"", unreadable, false},
        {R"({"color":"#A6D6C3"}x)", unreadable, false},
        {R"({"color":"#A6D6C3","color":"#A6D6C3"})", unreadable, false},
        {"[]", unreadable, false},
        {R"({"color":1})", unreadable, false},
        {R"({"x":1})", unreadable, false},
        {R"({"color":"red"})", "请选择有效的颜色。", false},
    };
    for (const auto& c : cases) {
        write_file(file(), c.content);
        auto answer = read();
        EXPECT_EQ(answer.has_value(), c.ok) << c.content;
        EXPECT_EQ(answer ? *answer : answer.error(), c.answer) << c.content;
    }
    fs::remove(file());
    // A directory in place of the file is an error, not an absent file, so the default colour must
    // not be returned.
    fs::create_directory(file());
    EXPECT_EQ(read().error(), unreadable);
}

TEST_F(ThemeCommands, SaveStoresTheUpperCaseColourExactly) {
    start();
    auto saved = save(R"({"color":"#a6d6c3"})");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, "null");
    // Compared as bytes: no spaces and no final newline.
    EXPECT_EQ(read_file_bytes(file()), R"({"color":"#A6D6C3"})");
    EXPECT_EQ(read().value_or(""), R"({"color":"#A6D6C3"})");
    EXPECT_FALSE(has_temporary_file());

    // The second save replaces an existing file, where the first had to create it.
    ASSERT_TRUE(save(R"({"color":"#BDE7EE"})"));
    EXPECT_EQ(read_file_bytes(file()), R"({"color":"#BDE7EE"})");
}

TEST_F(ThemeCommands, RefusedSavesLeaveTheFileByteIdentical) {
    start();
    ASSERT_TRUE(save(R"({"color":"#112233"})"));
    const std::string before = read_file_bytes(file());
    // In turn: no hash sign, five digits, a trailing space, a leading space and a letter outside A
    // to F. Spaces are refused, not trimmed.
    for (const char* color : {"A6D6C3", "#A6D6C", "#A6D6C3 ", " #A6D6C3", "#G6D6C3"}) {
        auto answer = save(nlohmann::json{{"color", color}}.dump());
        ASSERT_FALSE(answer) << color;
        EXPECT_EQ(answer.error(), "请选择有效的颜色。");
        EXPECT_EQ(read_file_bytes(file()), before);
    }
    // A missing or non-text colour fails while the arguments are read, before the colour check, so
    // the error names the argument and the command.
    for (const char* args : {"{}", R"({"color":5})"}) {
        auto answer = save(args);
        ASSERT_FALSE(answer) << args;
        EXPECT_TRUE(
            answer.error().starts_with("invalid args `color` for command `save_theme_color`: "))
            << answer.error();
        EXPECT_EQ(read_file_bytes(file()), before);
    }
    EXPECT_FALSE(has_temporary_file());
}

TEST_F(ThemeCommands, SaveFailuresAnswerTheSaveSentence) {
    start();
    // The file cannot be put in place over a directory, and the failed save must leave no
    // temporary file beside it.
    fs::create_directories(file());  // a directory at "appearance.json"
    auto blocked = save(R"({"color":"#112233"})");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "无法保存主题设置。");
    EXPECT_FALSE(has_temporary_file());

    fs::remove_all(home_.path() / "data");
    // With a plain file named data, the directory for the settings cannot be created, so the save
    // fails at an earlier step with the same sentence.
    write_file(home_.path() / "data", "a file where the directory belongs");
    auto under_file = save(R"({"color":"#112233"})");
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "无法保存主题设置。");
}

}  // namespace
