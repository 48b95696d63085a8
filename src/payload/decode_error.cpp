#include "payload/decode_error.h"

namespace payload {

Fault fault(std::string message) {
    return std::make_unique<DecodeError>(DecodeError{std::move(message)});
}

Fault fault_at(std::string message, std::size_t index) {
    return std::make_unique<DecodeError>(DecodeError{std::move(message), index});
}

std::string position_suffix(std::string_view text, std::size_t index) {
    if (index > text.size()) index = text.size();
    std::size_t line = 1;
    std::size_t start_of_line = 0;
    for (std::size_t i = 0; i < index; ++i) {
        if (text[i] == '\n') {
            ++line;
            start_of_line = i + 1;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(index - start_of_line);
}

std::string fault_text(const DecodeError& error, std::string_view text) {
    if (error.index == no_position) return error.message;
    return error.message + position_suffix(text, error.index);
}

std::string one_of(std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) {
        out = "`" + std::string(names[0]) + "`";
    } else if (names.size() == 2) {
        out = "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    } else {
        out = "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ", ";
            out += "`";
            out += names[i];
            out += "`";
        }
    }
    return out;
}

Fault invalid_type(std::string_view found, std::string_view expected) {
    std::string m = "invalid type: ";
    m += found;
    m += ", expected ";
    m += expected;
    return fault(std::move(m));
}

Fault invalid_value(std::string_view found, std::string_view expected) {
    std::string m = "invalid value: ";
    m += found;
    m += ", expected ";
    m += expected;
    return fault(std::move(m));
}

Fault invalid_length(std::size_t length, std::string_view expected) {
    std::string m = "invalid length " + std::to_string(length) + ", expected ";
    m += expected;
    return fault(std::move(m));
}

Fault missing_field(std::string_view key) {
    return fault("missing field `" + std::string(key) + "`");
}

Fault duplicate_field(std::string_view key) {
    return fault("duplicate field `" + std::string(key) + "`");
}

Fault unknown_field(std::string_view key, std::span<const std::string_view> keys) {
    std::string m = "unknown field `" + std::string(key) + "`, ";
    if (keys.empty()) {
        m += "there are no fields";
    } else {
        m += "expected " + one_of(keys);
    }
    return fault(std::move(m));
}

Fault unknown_variant(std::string_view tag, std::span<const std::string_view> tags) {
    std::string m = "unknown variant `" + std::string(tag) + "`, ";
    if (tags.empty()) {
        m += "there are no variants";
    } else {
        m += "expected " + one_of(tags);
    }
    return fault(std::move(m));
}

std::string elements(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace payload
