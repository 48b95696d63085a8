#include "store/store_error.h"

#include "store/text_chars.h"

std::optional<StoreError> check_text_length(std::string_view text, std::size_t limit) {
    if (count_chars(text) <= limit) return std::nullopt;
    return StoreError{"USER:内容超过 " + std::to_string(limit) + " 个字符，请缩短后保存"};
}

bool text_within_limit(std::string_view text, std::size_t limit, bool blank_allowed) {
    if (count_chars(text) > limit) return false;
    if (blank_allowed) return true;
    return !trim_unicode_white_space(text).empty();
}
