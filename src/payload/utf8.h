#pragma once
// UTF-8 checks for text read from JSON and for text written from database rows.
#include <cstdint>
#include <string>
#include <string_view>

namespace payload {

bool is_valid_utf8(std::string_view text);
// Appends `text`, each invalid UTF-8 sequence replaced by U+FFFD.
void append_utf8_repaired(std::string& out, std::string_view text);
void append_code_point(std::string& out, std::uint32_t cp);

}  // namespace payload
