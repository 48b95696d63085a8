#include "payload/time_value.h"

#include <cstdio>

#include "payload/payload.h"
#include "store/validation.h"

const payload::RecordDesc& TimeDate::record_desc() {
    using R = TimeDate;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::date>("date"),
    };
    static const auto desc = payload::variant_body("TimeValue", "Date", fields);
    return desc;
}

const payload::RecordDesc& TimeInstant::record_desc() {
    using R = TimeInstant;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::at_utc>("atUtc"),
        payload::field<&R::display_timezone>("displayTimezone"),
    };
    static const auto desc = payload::variant_body("TimeValue", "Instant", fields);
    return desc;
}

const payload::TaggedDesc& TimeValue::tagged_desc() {
    static const std::string_view tags[] = {"date", "instant"};
    static const auto desc = payload::tagged_action<TimeValue>("TimeValue", "kind", tags);
    return desc;
}

namespace {

constexpr const char* kUnreadableInstant = "input contains invalid characters";

std::string utc_text(const UtcInstant& instant) {
    using namespace std::chrono;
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

}  // namespace

std::string time_value_task_column(const TimeValue& value) {
    if (std::holds_alternative<TimeDate>(value)) return payload::write_text(value);
    const auto& instant = std::get<TimeInstant>(value);
    auto parsed = parse_instant(instant.at_utc);
    payload::JsonWriter w;
    w.raw('{');
    w.key("atUtc");
    w.string(parsed ? utc_text(*parsed) : instant.at_utc);
    w.raw(',');
    w.key("displayTimezone");
    w.string(instant.display_timezone);
    w.raw(',');
    w.key("kind");
    w.string("instant");
    w.raw('}');
    return w.take();
}

StoreResult<void> validate_time_value(const TimeValue& value) {
    if (const auto* date = std::get_if<TimeDate>(&value)) return parse_iso_date(date->date);
    const auto& instant = std::get<TimeInstant>(value);
    if (!parse_instant(instant.at_utc)) return store_failure("USER:无效时刻");
    if (!is_time_zone_name(instant.display_timezone)) return store_failure("USER:无效 IANA 时区");
    return {};
}

StoreResult<std::string> local_date_of_time_value(const TimeValue& value, std::string_view zone) {
    if (const auto* date = std::get_if<TimeDate>(&value)) return date->date;
    const auto& instant = std::get<TimeInstant>(value);
    auto parsed = parse_instant(instant.at_utc);
    if (!parsed) return store_failure(kUnreadableInstant);
    return local_date_in_zone(zone, parsed->seconds);
}
