#pragma once
// The properties the JSON-text fuzz target holds the reader to, shared with the GoogleTest
// replay of the corpus. Each check answers "" when the input keeps every property, or a
// description of the broken one.
#include <cstddef>
#include <string>
#include <string_view>

#include "payload/payload.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/planning_payloads.h"

namespace fuzz_checks {

// A refusal of JSON text ends with " at line L column C". L counts line feeds from 1, so it is
// at most their number plus one; C counts the bytes of line L up to and including the byte at
// which reading stopped, so it is at least 1, except when reading stopped before any byte of
// its line: at the end of an empty text, or right after a line feed.
inline std::string check_position_suffix(std::string_view message, std::string_view text) {
    static constexpr std::string_view at_line = " at line ";
    static constexpr std::string_view column = " column ";
    const std::size_t line_at = message.rfind(at_line);
    if (line_at == std::string_view::npos)
        return "refusal without position: " + std::string(message);
    const std::size_t column_at = message.find(column, line_at + at_line.size());
    if (column_at == std::string_view::npos)
        return "refusal without column: " + std::string(message);
    auto number = [](std::string_view digits, std::size_t& out) {
        if (digits.empty() || digits.size() > 18) return false;
        out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + static_cast<std::size_t>(c - '0');
        }
        return true;
    };
    std::size_t line = 0;
    std::size_t col = 0;
    const std::string_view line_digits =
        message.substr(line_at + at_line.size(), column_at - line_at - at_line.size());
    if (!number(line_digits, line) || !number(message.substr(column_at + column.size()), col)) {
        return "malformed position: " + std::string(message);
    }
    std::size_t line_feeds = 0;
    std::size_t start_of_reported_line = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        ++line_feeds;
        if (line_feeds + 1 == line) start_of_reported_line = i + 1;
    }
    if (line < 1 || line > line_feeds + 1) return "line beyond the text: " + std::string(message);
    if (start_of_reported_line + col > text.size()) {
        return "column beyond the text: " + std::string(message);
    }
    const bool stopped_at_line_start = line > 1 || text.empty();
    if (col < 1 && !stopped_at_line_start) return "column 0 inside a line: " + std::string(message);
    return {};
}

// A record read from text is refused with a position, or written, read again and written again
// to the same bytes.
template <class T>
std::string check_record_text(std::string_view text) {
    auto decoded = payload::decode_text<T>(text);
    if (!decoded) return check_position_suffix(decoded.error(), text);
    const std::string written = payload::write_text(*decoded);
    auto again = payload::decode_text<T>(written);
    if (!again) return "payload text refused on reading it again: " + again.error();
    if (payload::write_text(*again) != written) return "payload text changed: " + written;
    return {};
}

// Accepted text, written compactly and read again, is an equal value under the project's
// equality (1 != 1.0) and writes to the same bytes; a refusal carries its position.
inline std::string check_json_text(std::string_view text) {
    auto value = payload::parse_json_text(text);
    if (!value) return check_position_suffix(value.error(), text);
    const std::string written = payload::write_json(*value);
    auto again = payload::parse_json_text(written);
    if (!again) return "compact text refused on reading it again: " + again.error();
    if (!payload::json_value_eq(*value, *again))
        return "value changed through its text: " + written;
    if (payload::write_json(*again) != written) return "compact text not stable: " + written;
    return {};
}

// Every property over one input: the free value and the records read from the same text.
inline std::string check_json_text_input(std::string_view text) {
    for (std::string failure :
         {check_json_text(text), check_record_text<CaptureCommand>(text),
          check_record_text<CompletionCommand>(text), check_record_text<PlanCommand>(text),
          check_record_text<ScheduleCommand>(text)}) {
        if (!failure.empty()) return failure;
    }
    return {};
}

// 100,000 opening brackets stop at the depth budget, on line 1, without exhausting the stack.
inline std::string check_deep_nesting() {
    const std::string text(100000, '[');
    auto value = payload::parse_json_text(text);
    static constexpr std::string_view expected = "recursion limit exceeded at line 1 column ";
    if (value) return "100,000 brackets accepted";
    if (value.error().rfind(expected, 0) != 0) return "unexpected refusal: " + value.error();
    return check_position_suffix(value.error(), text);
}

}  // namespace fuzz_checks
