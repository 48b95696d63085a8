/*
 * Turns the values native rows hold into the members entity data carries, and builds a weekly
 * review's body from its parts. Each function works on its arguments alone and hands back a copy
 * or a new value, so calls may come in any order. Unexpected input mostly ends in null, an empty
 * list or 1; only the review text reports an error.
 */
#include "store/entities/entity_fields.h"

#include <array>

#include "payload/json_value.h"
#include "payload/payload.h"
#include "store/entity_identity/json_fields.h"
#include "store/json_values.h"
#include "store/reviews/weekly_review_text.h"
#include "store/validation.h"
#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {
using nlohmann::json;

constexpr const char* kReviewIncomplete = "结构化回顾字段不完整";
constexpr const char* kReviewPeriodInvalid = "回顾期间无效";

// Positions matter: structured_review_text reads the texts by index, with the two period dates
// first.
constexpr std::array<const char*, 6> kReviewMembers = {"periodStart", "periodEnd", "achievements",
                                                       "blockers",    "stopPause", "nextFocus"};

// The zone decides the day: 2024-01-01T20:00:00Z is 2024-01-02 in Asia/Hong_Kong.
json instant_local_date(const json& value, std::string_view default_zone) {
    const std::string* named_zone = optional_string_field(value, "displayTimezone");
    std::string zone = named_zone ? *named_zone : std::string(default_zone);
    if (!is_time_zone_name(zone)) return nullptr;
    auto instant = parse_instant(json_string_field(value, "atUtc"));
    if (!instant) return nullptr;
    return local_date_in_zone(zone, instant->seconds);
}

}  // namespace

json time_value_local_date(const json& value, std::string_view default_zone) {
    if (!value.is_object()) return nullptr;
    // Returns before `kind` is looked at, so a `date` that is present but null still gives null,
    // even on an instant.
    if (auto date = value.find("date"); date != value.end()) return json_value_clone(*date);
    const std::string* kind = optional_string_field(value, "kind");
    if (kind && *kind == "instant") return instant_local_date(value, default_zone);
    return nullptr;
}

json entity_weekdays_from_stored(const json& row) {
    json stored = parse_json_text_member(json_member_or_null(row, "weekdays"));
    if (!stored.is_array()) return json::array();
    return weekday_numbers_mod7(stored);
}

json parse_json_text_member(const json& value) {
    if (!value.is_string()) return nullptr;
    auto parsed = payload::parse_json_text(value.get_ref<const std::string&>());
    return parsed ? std::move(*parsed) : json(nullptr);
}

// An integer in the extended column settles the answer even when it is below 1: an extended 0
// beside an interval_days of 5 gives 1, not 5.
std::int64_t entity_interval_days(const json& row) {
    auto days = json_integer_view(json_member_or_null(row, "interval_days_extended"));
    if (!days) days = json_integer_view(json_member_or_null(row, "interval_days"));
    if (!days) return 1;
    return *days < 1 ? 1 : *days;
}

StoreResult<std::optional<std::string>> structured_review_text(const json& data) {
    std::array<const std::string*, 6> texts{};
    bool any = false;
    bool all = true;
    for (std::size_t i = 0; i < kReviewMembers.size(); ++i) {
        // Presence counts here whatever the value, so a single null member makes the review
        // structured and then incomplete, rather than absent.
        any = any || (data.is_object() && data.contains(kReviewMembers[i]));
        texts[i] = optional_string_field(data, kReviewMembers[i]);
        all = all && texts[i] != nullptr;
    }
    if (!any) return std::optional<std::string>{};
    if (!all) return fail(StoreError::technical(kReviewIncomplete));
    const std::string& start = *texts[0];
    const std::string& end = *texts[1];
    TRY(parse_iso_date(start));
    TRY(parse_iso_date(end));
    // Plain text order is date order once both texts have passed as ISO dates. Equal dates pass,
    // as a one-day period.
    if (end < start) return fail(StoreError::technical(kReviewPeriodInvalid));
    return std::optional<std::string>{
        weekly_review_body({start, end, *texts[2], *texts[3], *texts[4], *texts[5]})};
}

json build_output_reference(const json& item, std::span<const json> previous) {
    const json& id = json_member_or_null(item, "id");
    const json& kind = json_member_or_null(item, "kind");
    // The first match wins and keeps its own version: a previous element at version 3 comes back
    // at 3, while an unmatched item starts at 1.
    for (const json& element : previous) {
        if (payload::json_value_eq(json_member_or_null(element, "id"), id) &&
            payload::json_value_eq(json_member_or_null(element, "kind"), kind))
            return json_value_clone(element);
    }
    return json{{"id", json_value_clone(id)}, {"kind", json_value_clone(kind)}, {"version", 1}};
}
