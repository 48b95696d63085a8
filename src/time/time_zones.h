#pragma once
// Zone names of the system time-zone database and local dates of instants in a zone.
#include <chrono>
#include <string>
#include <string_view>

// Exactly a Zone or Link name of the system time-zone database, letter case included.
bool is_time_zone_name(std::string_view name);

// The local calendar date ("%Y-%m-%d") of the instant in the zone, daylight saving included.
// A name that is not a zone of the database is read as UTC; callers check names first.
std::string local_date_in_zone(std::string_view zone, std::chrono::sys_seconds instant);
