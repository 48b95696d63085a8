// The ASCII form of a JSON text: the same value, every character beyond ASCII escaped.
#include "payload/utf8.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(AsciiJsonText, EscapesEveryCharacterBeyondAsciiAndKeepsTheValue) {
    // Two-, three- and four-byte characters, beside escapes and quotes the text already holds.
    const std::string text =
        R"([{"title":"任务 1","note":"é \"q\" \\ \u00e9","emoji":"a😀b","key":"ü"}])";
    const auto ascii = payload::ascii_json_text(text);
    ASSERT_TRUE(ascii);
    for (unsigned char c : *ascii) EXPECT_LT(c, 0x80);
    EXPECT_EQ(json::parse(*ascii), json::parse(text));
    EXPECT_NE(ascii->find(R"(\u4efb\u52a1 1)"), std::string::npos);
    EXPECT_NE(ascii->find(R"(a\ud83d\ude00b)"), std::string::npos);
}

// ASCII runs are skipped a word at a time: a character beyond ASCII at every offset from a
// word's start, after and before runs longer than a word, is found and escaped, and a bad byte
// at any offset is still refused.
TEST(AsciiJsonText, FindsEveryCharacterWhereverARunOfAsciiEnds) {
    for (std::size_t before = 0; before < 18; ++before) {
        const std::string run(before, 'a');
        const std::string text = "[\"" + run + "é" + run + "任" + std::string(9, 'b') + "\"]";
        const auto ascii = payload::ascii_json_text(text);
        ASSERT_TRUE(ascii) << before;
        for (unsigned char c : *ascii) EXPECT_LT(c, 0x80) << before;
        EXPECT_EQ(json::parse(*ascii), json::parse(text)) << before;
        const std::string bad = "[\"" + run + "\xC3\x28" + std::string(9, 'b') + "\"]";
        EXPECT_FALSE(payload::ascii_json_text(bad)) << before;
        EXPECT_FALSE(payload::is_valid_utf8(bad)) << before;
        EXPECT_TRUE(payload::is_valid_utf8(text)) << before;
    }
}

TEST(AsciiJsonText, LeavesTextsItCannotOrNeedNotShorten) {
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII already", R"({"a":"b"})"},
        {"not UTF-8", "[\"\xC3\x28\"]"},
        {"a lone surrogate in three bytes", "[\"\xED\xA0\x80\"]"},
        // Five CJK characters to one quote: escaped, the text would outgrow its UTF-16 form.
        {"mostly beyond ASCII", "[\"任务任务任务任务任务任务任务任务任务任务\"]"},
    };
    for (const auto& c : cases) EXPECT_FALSE(payload::ascii_json_text(c.text)) << c.name;
}

}  // namespace
