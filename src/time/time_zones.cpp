#include "time/time_zones.h"

#include <date/tz.h>

#include <fstream>
#include <set>
#include <sstream>

#include "time/calendar_date.h"

namespace {

using namespace std::chrono;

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

bool is_time_zone_name(std::string_view name) { return zone_names().contains(name); }

std::string local_date_in_zone(std::string_view zone, sys_seconds instant) {
    sys_seconds local = instant;
    if (is_time_zone_name(zone)) {
        try {
            const date::time_zone* tz = date::locate_zone(zone);
            local = instant + tz->get_info(instant).offset;
        } catch (...) {
        }
    }
    return iso_date_text(floor<days>(local));
}
