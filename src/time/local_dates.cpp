#include "time/local_dates.h"

#include "time/instant.h"
#include "time/time_zones.h"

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

std::optional<std::string> local_date_of_time_json(const std::optional<nlohmann::json>& value,
                                                   std::optional<std::string_view> fallback,
                                                   std::string_view zone) {
    auto fall_back = [&]() -> std::optional<std::string> {
        if (!fallback) return std::nullopt;
        return std::string(*fallback);
    };
    if (!value || !value->is_object()) return fall_back();
    auto kind = value->find("kind");
    if (kind == value->end() || !kind->is_string()) return fall_back();
    const auto& kind_text = kind->get_ref<const std::string&>();
    if (kind_text == "date") {
        auto date = value->find("date");
        if (date != value->end() && date->is_string()) return date->get<std::string>();
        return std::nullopt;
    }
    if (kind_text == "instant") return local_date_of_moment(*value, zone);
    return fall_back();
}
