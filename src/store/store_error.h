#pragma once
// The one error type of every store operation: an owned text in one of three forms,
// a "USER:" sentence, an upper-case code such as "STATE_CONFLICT", or a technical text.
#include <string>
#include <utility>

#include <tl/expected.hpp>

struct StoreError {
    std::string text;
};

template <class T>
using StoreResult = tl::expected<T, StoreError>;

inline tl::unexpected<StoreError> store_failure(std::string text) {
    return tl::unexpected(StoreError{std::move(text)});
}
