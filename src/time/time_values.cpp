#include "time/time_values.h"

#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/time_zones.h"

StoreResult<void> validate_time_value(const TimeValueText& value) {
    if (const auto* date = std::get_if<DateValueText>(&value)) return parse_iso_date(date->date);
    const auto& instant = std::get<InstantValueText>(value);
    if (!parse_instant(instant.at_utc)) return fail(StoreError::user("无效时刻"));
    if (!is_time_zone_name(instant.display_timezone))
        return fail(StoreError::user("无效 IANA 时区"));
    return {};
}

StoreResult<std::string> local_date_of_time_value(const TimeValueText& value,
                                                  std::string_view zone) {
    if (const auto* date = std::get_if<DateValueText>(&value)) return std::string(date->date);
    const auto& instant = std::get<InstantValueText>(value);
    auto parsed = parse_instant(instant.at_utc);
    if (!parsed) return fail(StoreError::technical(std::string(kUnreadableInstant)));
    return local_date_in_zone(zone, parsed->seconds);
}
