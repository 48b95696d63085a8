#pragma once
// A streaming reader of JSON text with exact syntax messages and positions. It reads in text
// order, so record decoders see keys as written (duplicates included). Nested arrays and
// objects are limited to 127 levels (a depth budget of 128).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "payload/decode_error.h"
#include "payload/json_value.h"

namespace payload {

inline constexpr int json_depth_budget = 128;

enum class SyntaxCode {
    eof_list,
    eof_object,
    eof_string,
    eof_value,
    expected_colon,
    expected_list_comma_or_end,
    expected_object_comma_or_end,
    expected_ident,
    expected_value,
    invalid_escape,
    invalid_number,
    number_out_of_range,
    invalid_unicode_code_point,
    control_character,
    key_must_be_a_string,
    lone_leading_surrogate,
    trailing_comma,
    trailing_characters,
    unexpected_end_of_hex_escape,
    recursion_limit_exceeded,
};

std::string_view syntax_message(SyntaxCode code);

// A number literal as read: a non-negative integer, a negative integer, or a float (any
// fraction or exponent, and integers beyond the 64-bit ranges, and "-0").
struct JsonNumber {
    enum class Kind { unsigned_integer, negative_integer, floating } kind{};
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string describe() const;
    Json to_json() const;
};

class TextReader {
  public:
    explicit TextReader(std::string_view text, int depth = json_depth_budget)
        : text_(text), remaining_depth_(depth) {}

    std::string_view text() const { return text_; }
    std::size_t index() const { return index_; }
    int remaining_depth() const { return remaining_depth_; }

    // Skips blanks (space, tab, LF, CR); the next byte, or -1 at the end, is not consumed.
    int peek_ws();
    int peek() const {
        return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1;
    }
    void eat() { ++index_; }

    // A failure positioned at the last consumed byte, or at the next byte.
    Fault error(SyntaxCode code) const;
    Fault peek_error(SyntaxCode code) const;
    // Gives a fault without position the current one.
    Fault fix(Fault f) const;

    // Opening one nesting level (before eating the bracket) and closing it.
    Fault enter();
    void leave() { ++remaining_depth_; }

    // After the opening quote: the string's text, escapes decoded, UTF-8 checked.
    Fault parse_string(std::string& out);
    // After the first letter: the rest of true, false or null.
    Fault parse_ident(std::string_view rest);
    // At the first digit (the minus sign eaten when negative).
    Fault parse_number(bool positive, JsonNumber& out);
    // At a value that a typed reader does not take: "invalid type: {found}, expected {what}".
    Fault peek_invalid_type(std::string_view expected);

    // Any JSON value (object keys: the last of repeated keys stands).
    Fault parse_value(Json& out);
    // Reads a value and drops it.
    Fault skip_value();

    // Sequence and map steps. `first` tracks whether an element was read already.
    Fault next_element(bool& first, bool& has);
    Fault next_key(bool& first, bool& has, std::string& key);
    Fault colon();
    Fault end_seq();
    Fault end_map();
    // On a failure inside a sequence or map: blanks and the closing bracket, if there.
    void settle_seq();
    void settle_map();
    // Only blanks may follow the top-level value.
    Fault end();

  private:
    Fault parse_unicode_escape(std::string& out);
    Fault decode_hex_escape(std::uint16_t& out);
    Fault parse_long_integer(bool positive, std::size_t start, JsonNumber& out);
    Fault parse_decimal(bool positive, std::size_t start, JsonNumber& out);
    Fault parse_exponent(bool positive, std::size_t start, JsonNumber& out);
    Fault float_from_span(bool positive, std::size_t start, JsonNumber& out);
    Fault parse_array_value(Json& out);
    Fault parse_object_value(Json& out);

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_;
    std::string scratch_;
};

// One JSON value from text; only blanks may follow it. The message carries the position.
Fault read_json_text(std::string_view text, Json& out);

}  // namespace payload
