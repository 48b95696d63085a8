#pragma once
// One decoding failure: the message, and for JSON text the byte index where reading stopped.
// A null Fault is success; decoders stop at the first failure and hand it up unchanged.
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace payload {

inline constexpr std::size_t no_position = static_cast<std::size_t>(-1);

struct DecodeError {
    std::string message;
    // The column index of the position: the byte count from the text start up to and including
    // the byte at which reading stopped. Unset for failures on values.
    std::size_t index = no_position;
};

using Fault = std::unique_ptr<DecodeError>;

Fault fault(std::string message);
Fault fault_at(std::string message, std::size_t index);

// " at line L column C" for the index in the text (lines counted by line feeds from 1).
std::string position_suffix(std::string_view text, std::size_t index);
// The message, with the suffix when the fault has a position.
std::string fault_text(const DecodeError& error, std::string_view text);

// The candidate list of an unknown-key or unknown-variant message: "`a`", "`a` or `b`",
// "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

Fault invalid_type(std::string_view found, std::string_view expected);
Fault invalid_value(std::string_view found, std::string_view expected);
Fault invalid_length(std::size_t length, std::string_view expected);
Fault missing_field(std::string_view key);
Fault duplicate_field(std::string_view key);
Fault unknown_field(std::string_view key, std::span<const std::string_view> keys);
Fault unknown_variant(std::string_view tag, std::span<const std::string_view> tags);

// "1 element" / "N elements".
std::string elements(std::size_t n);

}  // namespace payload
