#include "store/validation.h"

#include <cstdint>

#include "platform/uuid.h"
#include "store/text_chars.h"
#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/time_zones.h"

bool is_identifier_text(std::string_view text) { return parse_uuid(text).has_value(); }

StoreResult<void> validate_operation_stamp(std::string_view operation_id,
                                           std::string_view occurred_at) {
    if (!is_identifier_text(operation_id)) return store_failure("Invalid operation identifier");
    if (!parse_instant(occurred_at)) return store_failure("Invalid timestamp");
    return {};
}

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
