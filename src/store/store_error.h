#pragma once
// The one error type of every store operation: an owned text in one of three forms,
// a "USER:" sentence, an upper-case code such as "STATE_CONFLICT", or a technical text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>

struct StoreError {
    std::string text;
};

template <class T>
using StoreResult = tl::expected<T, StoreError>;

inline tl::unexpected<StoreError> store_failure(std::string text) {
    return tl::unexpected(StoreError{std::move(text)});
}

// None when `text` has at most `limit` characters, else the user message
// "USER:内容超过 <limit> 个字符，请缩短后保存".
std::optional<StoreError> check_text_length(std::string_view text, std::size_t limit);

// True when `text` has at most `limit` characters and, unless blanks are allowed, holds
// something besides white space.
bool text_within_limit(std::string_view text, std::size_t limit, bool blank_allowed);
