#include "time/instant.h"

#include <cstdio>

#include "time/calendar_date.h"

namespace {

using namespace std::chrono;

// Reads exactly `count` ASCII digits at `pos`.
std::optional<int> fixed_digits(std::string_view text, std::size_t& pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<UtcInstant> parse_instant(std::string_view text) {
    std::size_t pos = 0;
    auto y = fixed_digits(text, pos, 4);
    if (!y || !expect(text, pos, '-')) return std::nullopt;
    auto mo = fixed_digits(text, pos, 2);
    if (!mo || !expect(text, pos, '-')) return std::nullopt;
    auto d = fixed_digits(text, pos, 2);
    if (!d) return std::nullopt;
    auto date = calendar_day(*y, *mo, *d);
    if (!date) return std::nullopt;
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) {
        return std::nullopt;
    }
    ++pos;
    auto h = fixed_digits(text, pos, 2);
    if (!h || *h > 23 || !expect(text, pos, ':')) return std::nullopt;
    auto mi = fixed_digits(text, pos, 2);
    if (!mi || *mi > 59 || !expect(text, pos, ':')) return std::nullopt;
    auto s = fixed_digits(text, pos, 2);
    if (!s || *s > 60) return std::nullopt;
    std::uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
    }
    int offset_minutes = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else {
        int sign = 0;
        if (pos < text.size() && text[pos] == '+') {
            sign = 1;
            ++pos;
        } else if (pos < text.size() && text[pos] == '-') {
            sign = -1;
            ++pos;
        } else if (text.substr(pos, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
            sign = -1;
            pos += 3;
        } else {
            return std::nullopt;
        }
        auto oh = fixed_digits(text, pos, 2);
        if (!oh || *oh > 23 || !expect(text, pos, ':')) return std::nullopt;
        auto om = fixed_digits(text, pos, 2);
        if (!om || *om > 59) return std::nullopt;
        offset_minutes = sign * (*oh * 60 + *om);
    }
    if (pos != text.size()) return std::nullopt;
    int second = *s == 60 ? 59 : *s;  // a leap second is the last second of its minute
    sys_seconds local{*date + hours{*h} + minutes{*mi} + seconds{second}};
    return UtcInstant{local - minutes{offset_minutes}, nanos};
}

std::string utc_text(const UtcInstant& instant) {
    const auto day = floor<days>(instant.seconds);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{instant.seconds - day};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    std::string out = buf;
    std::uint32_t ns = instant.nanoseconds;
    if (ns != 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, "%09u", ns);
        std::size_t digits = 9;
        if (ns % 1000000 == 0) {
            digits = 3;
        } else if (ns % 1000 == 0) {
            digits = 6;
        }
        out += '.';
        out.append(frac, digits);
    }
    out += 'Z';
    return out;
}
