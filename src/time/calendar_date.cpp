#include "time/calendar_date.h"

#include <cstdio>

namespace {

using namespace std::chrono;

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The lenient "%Y-%m-%d" reading: blanks before each number, a signed year of up to nine
// digits, a month and a day of one or two digits, the hyphens, nothing after the day.
std::optional<sys_days> read_date_leniently(std::string_view text) {
    std::size_t pos = 0;
    auto skip_blanks = [&] {
        while (pos < text.size() &&
               (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
            ++pos;
        }
    };
    auto number = [&](std::size_t max_digits) -> std::optional<long long> {
        skip_blanks();
        bool negative = false;
        if (max_digits > 2 && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negative = text[pos] == '-';
            ++pos;
        }
        std::size_t start = pos;
        long long value = 0;
        while (pos < text.size() && pos - start < max_digits && text[pos] >= '0' &&
               text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start) return std::nullopt;
        return negative ? -value : value;
    };
    auto y = number(9);
    if (!y || !expect(text, pos, '-')) return std::nullopt;
    auto m = number(2);
    if (!m || !expect(text, pos, '-')) return std::nullopt;
    auto d = number(2);
    if (!d || pos != text.size()) return std::nullopt;
    return calendar_day(*y, static_cast<int>(*m), static_cast<int>(*d));
}

}  // namespace

std::optional<sys_days> calendar_day(long long y, int m, int d) {
    if (y < -32767 || y > 32767) return std::nullopt;
    year_month_day date{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                        day{static_cast<unsigned>(d)}};
    if (m < 1 || m > 12 || d < 1 || d > 31 || !date.ok()) return std::nullopt;
    return sys_days{date};
}

std::string iso_date_text(sys_days days_value) {
    year_month_day date{days_value};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return buffer;
}

std::optional<sys_days> day_of_date_text(std::string_view text) {
    return read_date_leniently(text);
}

StoreResult<void> parse_iso_date(std::string_view text) {
    auto date = read_date_leniently(text);
    if (!date) return fail(StoreError::technical("Invalid calendar date"));
    year_month_day ymd{*date};
    int y = int(ymd.year());
    if (y < 0 || y > 9999 || iso_date_text(*date) != text) {
        return fail(StoreError::technical("Expected an ISO calendar date"));
    }
    return {};
}
