#include "store/store_error.h"

#include <gtest/gtest.h>

#include "store/text_chars.h"

namespace {

TEST(StoreErrorKinds, FactoriesRenderTheFullTextsAndReadBack) {
    struct Case {
        StoreError error;
        const char* text;
        StoreError::Kind kind;
        const char* code;
        const char* detail;
    };
    const Case cases[] = {
        {StoreError::user("请填写任务标题"), "USER:请填写任务标题", StoreError::Kind::user, "", ""},
        {StoreError::state_conflict(), "STATE_CONFLICT", StoreError::Kind::state_conflict,
         "STATE_CONFLICT", ""},
        {StoreError::state_conflict("任务已改变，请重新预览"),
         "STATE_CONFLICT:任务已改变，请重新预览", StoreError::Kind::state_conflict,
         "STATE_CONFLICT", "任务已改变，请重新预览"},
        {StoreError::coded("SUMMARY_TASK"), "SUMMARY_TASK", StoreError::Kind::code, "SUMMARY_TASK",
         ""},
        {StoreError::technical("Invalid identifier"), "Invalid identifier",
         StoreError::Kind::technical, "", ""},
        {StoreError::technical("error returned from database: (code: 19) x"),
         "error returned from database: (code: 19) x", StoreError::Kind::technical, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        EXPECT_EQ(c.error.code(), c.code) << c.text;
        EXPECT_EQ(c.error.detail(), c.detail) << c.text;
        const StoreError read = StoreError::from_text(c.text);
        EXPECT_EQ(read.kind(), c.kind) << c.text;
        EXPECT_EQ(read.code(), c.code) << c.text;
    }
    EXPECT_EQ(StoreError::user("x").sentence(), "x");
    EXPECT_TRUE(StoreError::state_conflict().is_bare("STATE_CONFLICT"));
    EXPECT_FALSE(StoreError::state_conflict("d").is_bare("STATE_CONFLICT"));
    EXPECT_TRUE(StoreError::state_conflict("d").has_code("STATE_CONFLICT"));
    EXPECT_EQ(StoreError::from_text("DATABASE_CORRUPT: malformed").code(), "DATABASE_CORRUPT");
}

StoreResult<int> half(int n) {
    if (n % 2) return fail(StoreError::technical("odd"));
    return n / 2;
}
StoreResult<void> check_even(int n) {
    if (n % 2) return fail(StoreError::user("odd"));
    return {};
}
StoreResult<int> quarter(int n) {
    TRY(check_even(n));
    const int h = TRY(half(n));
    return TRY(half(h));
}

TEST(StoreErrorKinds, TryForwardsTheFirstFailure) {
    EXPECT_EQ(quarter(8).value(), 2);
    EXPECT_EQ(quarter(6).error().text(), "odd");
    EXPECT_EQ(quarter(3).error().text(), "USER:odd");
}

TEST(TextLength, CheckCountsCharactersNotBytes) {
    auto error = check_text_length("abcd", 3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "USER:内容超过 3 个字符，请缩短后保存");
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
