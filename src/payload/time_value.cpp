#include "payload/time_value.h"

#include "payload/payload.h"
#include "time/instant.h"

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

TimeValueText time_value_text(const TimeValue& value) {
    if (const auto* date = std::get_if<TimeDate>(&value)) return DateValueText{date->date};
    const auto& instant = std::get<TimeInstant>(value);
    return InstantValueText{instant.at_utc, instant.display_timezone};
}
