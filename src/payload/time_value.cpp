#include "payload/time_value.h"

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
