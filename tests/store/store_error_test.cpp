#include "store/store_error.h"

#include <gtest/gtest.h>

#include "store/text_chars.h"

namespace {

TEST(TextLength, CheckCountsCharactersNotBytes) {
    auto error = check_text_length("abcd", 3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text, "USER:内容超过 3 个字符，请缩短后保存");
    EXPECT_FALSE(check_text_length("abc", 3));
    EXPECT_FALSE(check_text_length("任务清单", 4));
    ASSERT_TRUE(check_text_length("任务清单", 3));
    EXPECT_EQ(check_text_length("", 0), std::nullopt);
}

TEST(TextLength, WithinLimitTrimsUnicodeWhiteSpace) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool blank_allowed;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"   ", 10, false, false},
        {"\u3000", 10, false, false},
        {"\u00a0\t\n\u2028", 10, false, false},
        {"", 10, false, false},
        {"   ", 10, true, true},
        {"任务清单", 4, false, true},
        {"abcde", 4, true, false},
        {" a ", 3, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_within_limit(c.text, c.limit, c.blank_allowed), c.expected)
            << c.text << " / " << c.limit;
    }
}

TEST(TextChars, TrimKeepsInnerTextAndStrayBytes) {
    EXPECT_EQ(trim_unicode_white_space("\u3000 买菜 \u00a0"), "买菜");
    EXPECT_EQ(trim_unicode_white_space("\xff "), "\xff");
    EXPECT_EQ(count_chars("😀a\xff"), 3u);
    EXPECT_EQ(prefix_bytes_of_chars("😀a", 1), 4u);
}

}  // namespace
