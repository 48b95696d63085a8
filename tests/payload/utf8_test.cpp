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
