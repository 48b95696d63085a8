#pragma once
// Instants read from and written as RFC 3339 text.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// An instant read from RFC 3339 text: whole UTC seconds (the years 0000-9999 and their offsets
// do not fit nanosecond time points) and the fraction, cut to nanoseconds.
struct UtcInstant {
    std::chrono::sys_seconds seconds;
    std::uint32_t nanoseconds = 0;
};

// RFC 3339 with a required zone: "T", "t" or one space between date and time, seconds required
// (":60" reads as ":59"), an optional fraction of one or more digits (those past the ninth are
// ignored), then "Z", "z" or "+", "-", U+2212 and HH:MM up to 23:59; nothing after.
std::optional<UtcInstant> parse_instant(std::string_view text);

// The date-time reader's text for an instant it cannot read.
inline constexpr std::string_view kUnreadableInstant = "input contains invalid characters";

// "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]Z": seconds always, the shortest of 0, 3, 6 or 9
// fraction digits that holds the nanoseconds.
std::string utc_text(const UtcInstant& instant);
