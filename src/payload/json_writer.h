#pragma once
// The compact JSON writer: no blanks, the standard escapes ("\b", "\t", "\n", "\f", "\r", "\"",
// "\\", other control characters as lower-case "\u00xx"), everything else as UTF-8, invalid UTF-8
// replaced by U+FFFD so that text from any source can be written without failing.
#include <cstdint>
#include <string>
#include <string_view>

#include "payload/json_value.h"

namespace payload {

class JsonWriter {
  public:
    JsonWriter() { out_.reserve(128); }

    void raw(char c) { out_ += c; }
    void raw(std::string_view s) { out_.append(s); }
    void string(std::string_view s);
    // `"key":` for a key of the program (known to be plain text).
    void key(std::string_view k);
    void integer(std::int64_t v);
    void unsigned_integer(std::uint64_t v);
    void floating(double v);
    void boolean(bool v) { out_.append(v ? "true" : "false"); }
    void null() { out_.append("null"); }
    // A held value; object members come out in their ascending key order.
    void value(const Json& v);

    std::string& text() { return out_; }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// The compact text of a held value.
std::string write_json(const Json& value);

// Floats as JSON number text: shortest round-trip digits, positional from 1e-5 up to below 1e16
// (with ".0" when integral), otherwise "1e20" / "1.5e-7" forms.
void append_json_float(std::string& out, double v);

}  // namespace payload
