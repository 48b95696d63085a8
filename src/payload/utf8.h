#pragma once
// UTF-8 checks for text read from JSON and for text written from database rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace payload {

bool is_valid_utf8(std::string_view text);
// Appends `text`, each invalid UTF-8 sequence replaced by U+FFFD.
void append_utf8_repaired(std::string& out, std::string_view text);
void append_code_point(std::string& out, std::uint32_t cp);

// A JSON text that holds characters beyond ASCII, written again with each of them as a \u escape
// (a surrogate pair beyond U+FFFF): the same value in a text of ASCII alone, which a JavaScript
// engine keeps at one byte a character instead of two. Outside its strings a JSON text holds
// ASCII alone, so every escape lands inside a string. None when the text is ASCII already, is
// not valid UTF-8, or would come out longer than twice its UTF-16 length.
std::optional<std::string> ascii_json_text(std::string_view json);

}  // namespace payload
