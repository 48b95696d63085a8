#pragma once
// Character-level work on UTF-8 texts: a character is one Unicode scalar value, never a byte.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/store_error.h"

// The number of characters of a UTF-8 text (a stray byte counts as one character).
std::size_t count_chars(std::string_view text);

// The byte length of the first `limit` characters of `text` (the whole text when it is shorter).
std::size_t prefix_bytes_of_chars(std::string_view text, std::size_t limit);

// True for the characters of Unicode's White_Space property (U+00A0 and U+3000 among them).
bool is_unicode_white_space(char32_t c);

// `text` without the White_Space characters at both ends.
std::string_view trim_unicode_white_space(std::string_view text);

// `bytes` as valid UTF-8: each maximal ill-formed subsequence becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// `text` with every character replaced by its full Unicode lower-case mapping ("Ä" -> "ä",
// "İ" -> "i̇"), independent of any locale. Ill-formed bytes become U+FFFD.
std::string lower_case_unicode(std::string_view text);

// None when `text` has at most `limit` characters, else the user message
// "USER:内容超过 <limit> 个字符，请缩短后保存".
std::optional<StoreError> check_text_length(std::string_view text, std::size_t limit);

// True when `text` has at most `limit` characters and, unless blanks are allowed, holds
// something besides white space.
bool text_within_limit(std::string_view text, std::size_t limit, bool blank_allowed);
