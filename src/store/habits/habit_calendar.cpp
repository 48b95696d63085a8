#include "store/habits/habit_calendar.h"

#include "store/database.h"

namespace {

constexpr std::string_view kZoneSelect =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";

}  // namespace

StoreResult<std::optional<std::string>> stored_workspace_zone(Connection& connection,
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

std::string calendar_date_text(date::sys_days day) {
    const date::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    // The snapshot writes a few hundred of these per call; the stream formatter costs more than
    // the rest of the answer. Other years keep the library's form.
    if (year < 0 || year > 9999) return date::format("%Y-%m-%d", day);
    const auto month = static_cast<unsigned>(ymd.month());
    const auto day_of_month = static_cast<unsigned>(ymd.day());
    std::string text = "0000-00-00";
    text[0] = static_cast<char>('0' + year / 1000);
    text[1] = static_cast<char>('0' + year / 100 % 10);
    text[2] = static_cast<char>('0' + year / 10 % 10);
    text[3] = static_cast<char>('0' + year % 10);
    text[5] = static_cast<char>('0' + month / 10);
    text[6] = static_cast<char>('0' + month % 10);
    text[8] = static_cast<char>('0' + day_of_month / 10);
    text[9] = static_cast<char>('0' + day_of_month % 10);
    return text;
}

int weekday_index(date::sys_days day) {
    return static_cast<int>(date::weekday{day}.iso_encoding()) - 1;
}
