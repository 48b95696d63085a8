#include "store/validation.h"

#include <date/tz.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/text_chars.h"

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

std::optional<sys_days> real_date(long long y, int m, int d) {
    if (y < -32767 || y > 32767) return std::nullopt;
    year_month_day date{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                        day{static_cast<unsigned>(d)}};
    if (m < 1 || m > 12 || d < 1 || d > 31 || !date.ok()) return std::nullopt;
    return sys_days{date};
}

std::string format_date(sys_days days_value) {
    year_month_day date{days_value};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return buffer;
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
    return real_date(*y, static_cast<int>(*m), static_cast<int>(*d));
}

// The accepted zone names: the Zone and Link lines of the database's "tzdata.zi", kept only
// when the tz library can find them. Without that file, the library's own zone names.
std::set<std::string, std::less<>> load_zone_names() {
    std::set<std::string, std::less<>> names;
    auto refused = [](std::string_view name) {
        return name.empty() || name.starts_with("posix/") || name.starts_with("right/") ||
               name == "localtime" || name == "posixrules";
    };
    auto known = [](const std::string& name) {
        try {
            return date::locate_zone(name) != nullptr;
        } catch (...) {
            return false;
        }
    };
    std::ifstream zi("/usr/share/zoneinfo/tzdata.zi");
    std::string line;
    while (std::getline(zi, line)) {
        std::istringstream fields(line);
        std::string kind, first, second;
        fields >> kind >> first;
        std::string name;
        if (kind == "Z") {
            name = first;
        } else if (kind == "L") {
            fields >> second;
            name = second;
        }
        if (!refused(name) && known(name)) names.insert(name);
    }
    if (names.empty()) {
        try {
            for (const auto& zone : date::get_tzdb().zones) {
                if (!refused(zone.name())) names.insert(std::string(zone.name()));
            }
        } catch (...) {
        }
    }
    return names;
}

const std::set<std::string, std::less<>>& zone_names() {
    static const auto names = load_zone_names();
    return names;
}

}  // namespace

bool is_identifier_text(std::string_view text) { return parse_uuid(text).has_value(); }

std::optional<UtcInstant> parse_instant(std::string_view text) {
    std::size_t pos = 0;
    auto y = fixed_digits(text, pos, 4);
    if (!y || !expect(text, pos, '-')) return std::nullopt;
    auto mo = fixed_digits(text, pos, 2);
    if (!mo || !expect(text, pos, '-')) return std::nullopt;
    auto d = fixed_digits(text, pos, 2);
    if (!d) return std::nullopt;
    auto date = real_date(*y, *mo, *d);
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

StoreResult<void> validate_operation_stamp(std::string_view operation_id,
                                           std::string_view occurred_at) {
    if (!is_identifier_text(operation_id)) return store_failure("Invalid operation identifier");
    if (!parse_instant(occurred_at)) return store_failure("Invalid timestamp");
    return {};
}

StoreResult<void> parse_iso_date(std::string_view text) {
    auto date = read_date_leniently(text);
    if (!date) return store_failure("Invalid calendar date");
    year_month_day ymd{*date};
    int y = int(ymd.year());
    if (y < 0 || y > 9999 || format_date(*date) != text) {
        return store_failure("Expected an ISO calendar date");
    }
    return {};
}

bool is_time_zone_name(std::string_view name) { return zone_names().contains(name); }

StoreResult<void> check_execution_date_matches_event(std::string_view id1, std::string_view id2,
                                                     std::string_view id3,
                                                     std::string_view execution_date,
                                                     std::string_view time_zone,
                                                     std::string_view occurred_at, bool check_day) {
    if (!is_identifier_text(id1) || !is_identifier_text(id2) || !is_identifier_text(id3)) {
        return store_failure("Invalid identifier");
    }
    if (auto date = parse_iso_date(execution_date); !date) return date;
    if (!is_time_zone_name(time_zone)) return store_failure("Invalid time zone");
    auto instant = parse_instant(occurred_at);
    if (!instant) return store_failure("Invalid event timestamp");
    if (!check_day) return {};
    if (local_date_in_zone(time_zone, instant->seconds) != execution_date) {
        return store_failure("Execution date does not match the user's event day");
    }
    return {};
}

StoreResult<void> validate_capture_title(const CaptureFields& capture) {
    if (trim_unicode_white_space(capture.title).empty()) return store_failure("请填写任务标题");
    return check_execution_date_matches_event(capture.operation_id, capture.task_id,
                                              capture.plan_id, capture.execution_date,
                                              capture.time_zone, capture.occurred_at, true);
}

std::string local_date_in_zone(std::string_view zone, sys_seconds instant) {
    sys_seconds local = instant;
    if (is_time_zone_name(zone)) {
        try {
            const date::time_zone* tz = date::locate_zone(zone);
            local = instant + tz->get_info(instant).offset;
        } catch (...) {
        }
    }
    return format_date(floor<days>(local));
}

std::optional<std::string> local_date_of_moment(const nlohmann::json& value,
                                                std::string_view zone) {
    if (!value.is_object()) return std::nullopt;
    auto kind = value.find("kind");
    if (kind != value.end() && kind->is_string() && kind->get_ref<const std::string&>() == "date") {
        auto date = value.find("date");
        if (date != value.end() && date->is_string()) return date->get<std::string>();
        return std::nullopt;
    }
    auto at = value.find("atUtc");
    if (at == value.end() || !at->is_string()) return std::nullopt;
    auto instant = parse_instant(at->get_ref<const std::string&>());
    if (!instant) return std::nullopt;
    return local_date_in_zone(zone, instant->seconds);
}

std::optional<std::string> local_date_of_time_json(std::optional<std::string_view> json_text,
                                                   std::optional<std::string_view> fallback,
                                                   std::string_view zone) {
    auto fall_back = [&]() -> std::optional<std::string> {
        if (!fallback) return std::nullopt;
        return std::string(*fallback);
    };
    if (!json_text) return fall_back();
    auto parsed = payload::parse_json_text(*json_text);
    if (!parsed || !parsed->is_object()) return fall_back();
    const nlohmann::json& value = *parsed;
    auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string()) return fall_back();
    const auto& kind_text = kind->get_ref<const std::string&>();
    if (kind_text == "date") {
        auto date = value.find("date");
        if (date != value.end() && date->is_string()) return date->get<std::string>();
        return std::nullopt;
    }
    if (kind_text == "instant") return local_date_of_moment(value, zone);
    return fall_back();
}

TruncatedText truncate_chars(std::string_view text, std::size_t limit) {
    std::size_t bytes = prefix_bytes_of_chars(text, limit);
    return {std::string(text.substr(0, bytes)), bytes < text.size()};
}

nlohmann::json weekday_numbers_mod7(const nlohmann::json& values) {
    nlohmann::json out = nlohmann::json::array();
    if (!values.is_array()) return out;
    for (const auto& value : values) {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned()) {
                auto n = value.get<std::uint64_t>();
                if (n <= static_cast<std::uint64_t>(INT64_MAX)) {
                    out.push_back(static_cast<std::int64_t>(n % 7));
                    continue;
                }
            } else {
                out.push_back(value.get<std::int64_t>() % 7);
                continue;
            }
        }
        out.push_back(std::int64_t{1});
    }
    return out;
}
