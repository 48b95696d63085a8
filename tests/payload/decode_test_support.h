#pragma once
// Shared helpers of the payload tests: decode a record from a JSON argument value or from JSON
// text and give the failure message ("" on success).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "payload/payload.h"

template <class T>
std::string value_error(std::string_view json, payload::Mode mode = payload::Mode::held) {
    auto decoded = payload::decode_value<T>(nlohmann::json::parse(json), mode);
    return decoded ? std::string() : decoded.error();
}

template <class T>
std::string text_error(std::string_view text) {
    auto decoded = payload::decode_text<T>(text);
    return decoded ? std::string() : decoded.error();
}

// The record decoded from an argument value, written back as its payload text.
template <class T>
std::string rewritten(std::string_view json) {
    auto decoded = payload::decode_value<T>(nlohmann::json::parse(json));
    if (!decoded) return "error: " + decoded.error();
    return payload::write_text(*decoded);
}
