#include "store/habits/habit_calendar.h"

#include "store/database.h"

namespace {

constexpr std::string_view kZoneSelect =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";

}  // namespace

StoreResult<std::optional<std::string>> read_workspace_zone(Connection& connection,
                                                            std::string_view owner_id) {
    auto select = TRY(connection.prepare(kZoneSelect));
    select.bind_all(owner_id);
    if (!TRY(select.step())) return std::optional<std::string>{};
    return std::optional<std::string>{TRY(select.text(0))};
}

StoreResult<date::sys_days> add_calendar_days(date::sys_days day, int offset) {
    const date::sys_days moved = day + date::days{offset};
    const date::year year = date::year_month_day{moved}.year();
    if (year < date::year{0} || year > date::year{9999}) {
        return fail(StoreError::technical("Invalid calendar date"));
    }
    return moved;
}

std::string calendar_date_text(date::sys_days day) { return date::format("%Y-%m-%d", day); }

int weekday_index(date::sys_days day) {
    return static_cast<int>(date::weekday{day}.iso_encoding()) - 1;
}
