/*
 * Checks habit rules and answers date questions about schedule versions. Range tests compare dates
 * as text, while interval and weekday tests work on real dates. schedule_in_force picks a version
 * by habit and range alone; habit_due_on then decides whether that version asks for the day, so a
 * paused version can be in force and still not be due.
 */
#include "store/habits/habit_schedule.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "store/database.h"
#include "store/habits/habit_calendar.h"
#include "time/calendar_date.h"

namespace {

constexpr const char* kInvalidRule = "USER:请选择有效频率、星期和周目标";

std::string date_text(date::year_month_day day) { return calendar_date_text(date::sys_days{day}); }

// The list as this program writes it ("[1,3,5]": single digits, no blanks), read without the
// JSON reader, which the snapshot would otherwise run for every day of every habit. Anything
// else is left to the reader.
std::optional<std::vector<std::int64_t>> canonical_weekdays(std::string_view text) {
    // The empty list "[]" passes this test, skips the loop and comes back as an empty list, not as
    // nullopt.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    std::vector<std::int64_t> days;
    const std::string_view inner = text.substr(1, text.size() - 2);
    // Digits sit at the even places of the inner text and commas at the odd ones: for "1,3,5" i
    // takes 0, 2 and 4.
    for (std::size_t i = 0; i < inner.size(); i += 2) {
        const char digit = inner[i];
        if (digit < '0' || digit > '9') return std::nullopt;
        if (i + 1 < inner.size() && inner[i + 1] != ',') return std::nullopt;
        // Without this test "[1,]" would be accepted, as i would step from 0 to 2, past the two
        // inner characters, and end the loop.
        if (i + 1 == inner.size() - 1) return std::nullopt;  // a trailing comma
        days.push_back(digit - '0');
    }
    return days;
}

// The stored weekday list; anything that is not an array of integers reads as empty.
std::vector<std::int64_t> stored_weekdays(const std::string& text) {
    if (auto days = canonical_weekdays(text)) return std::move(*days);
    // The last argument turns parse exceptions off: broken text gives a discarded value, which is
    // not an array and so reads as an empty list.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::int64_t> days;
    if (!parsed.is_array()) return days;
    for (const auto& element : parsed) {
        if (element.is_number_integer()) {
            days.push_back(element.get<std::int64_t>());
        } else if (element.is_number_unsigned()) {
            days.push_back(-1);  // beyond any weekday
        } else {
            // One bad element drops the whole list: [1,"x",3] gives no weekday at all, not 1 and
            // 3.
            return {};
        }
    }
    return days;
}

// The start is included and the end is not: a range from the 1st until the 15th holds the 14th but
// not the 15th, so the next version can start on the day this one ends. Without an end the range
// stays open. Text order matches date order only while the bounds are ISO dates with four-digit
// years.
bool in_range(const HabitScheduleRow& row, const std::string& day) {
    if (day < row.effective_from) return false;
    return !row.effective_until || day < *row.effective_until;
}

}  // namespace

StoreResult<std::vector<std::uint32_t>> validate_habit_rule(std::string_view frequency,
                                                            std::vector<std::uint32_t> weekdays,
                                                            std::int64_t weekly_target) {
    const std::size_t given = weekdays.size();
    // Sorting puts equal days side by side, where std::unique can find them: [3,1,3] becomes
    // [1,3,3], two distinct days of three given, and is refused rather than merged.
    std::sort(weekdays.begin(), weekdays.end());
    const auto distinct_end = std::unique(weekdays.begin(), weekdays.end());
    const bool has_duplicates = static_cast<std::size_t>(distinct_end - weekdays.begin()) != given;
    const bool known_frequency =
        frequency == "daily" || frequency == "weekly" || frequency == "weekdays";
    // Stops at distinct_end because std::unique leaves unspecified values behind it.
    const bool weekdays_valid = std::all_of(weekdays.begin(), distinct_end,
                                            [](std::uint32_t day) { return day >= 1 && day <= 7; });
    // An empty list is refused only for "weekdays". The target must be 1 to 7 for every frequency,
    // and a list given with "daily" or "weekly" is checked as well.
    if (!known_frequency || weekly_target < 1 || weekly_target > 7 || !weekdays_valid ||
        has_duplicates || (frequency == "weekdays" && given == 0)) {
        return store_failure(kInvalidRule);
    }
    // With no duplicates std::unique has removed nothing, so the whole vector is the sorted list.
    return weekdays;
}

bool habit_due_on(const HabitScheduleRow& schedule, date::year_month_day day) {
    if (schedule.paused) return false;
    const std::string text = date_text(day);
    if (!in_range(schedule, text)) return false;
    // Counts from effective_from, so the start day itself passes: with an interval of 3, the days
    // 0, 3 and 6 after it do. An interval of 1 or less skips the block, which also keeps a zero
    // out of the modulo.
    if (schedule.interval_days > 1) {
        auto from = parse_calendar_date(schedule.effective_from);
        if (!from) return false;
        const auto days = (date::sys_days{day} - date::sys_days{*from}).count();
        if (days % schedule.interval_days != 0) return false;
    }
    // A "weekly" habit is due on each day that gets this far; its target plays no part here.
    if (schedule.frequency != "weekdays") return true;
    // ISO numbering runs from Monday as 1 to Sunday as 7, the same range validate_habit_rule
    // accepts.
    const auto iso_weekday =
        static_cast<std::int64_t>(date::weekday{date::sys_days{day}}.iso_encoding());
    const auto days = stored_weekdays(schedule.weekdays);
    return std::find(days.begin(), days.end(), iso_weekday) != days.end();
}

// The result points into `schedules`, so it holds only while that vector lives unchanged. Should
// ranges overlap, the order of the rows decides.
const HabitScheduleRow* schedule_in_force(const std::vector<HabitScheduleRow>& schedules,
                                          std::string_view habit_id, date::year_month_day day) {
    const std::string text = date_text(day);
    for (const auto& row : schedules) {
        if (row.habit_id == habit_id && in_range(row, text)) return &row;
    }
    return nullptr;
}

std::set<std::int64_t> schedule_versions_over_days(const std::vector<HabitScheduleRow>& schedules,
                                                   std::string_view habit_id,
                                                   date::year_month_day base,
                                                   std::int64_t first_offset,
                                                   std::int64_t end_offset) {
    // A version that holds for several days is kept once, and days without a version add nothing.
    std::set<std::int64_t> versions;
    for (std::int64_t offset = first_offset; offset < end_offset; ++offset) {
        const date::year_month_day day{date::sys_days{base} + date::days{offset}};
        if (const auto* row = schedule_in_force(schedules, habit_id, day)) {
            versions.insert(row->version);
        }
    }
    return versions;
}

StoreResult<date::year_month_day> parse_calendar_date(std::string_view text) {
    if (auto checked = parse_iso_date(text); !checked) return tl::unexpected(checked.error());
    // The check passed, so the text is exactly "YYYY-MM-DD" of a real day.
    const auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        // For the month text "07" value goes from 0 to 0 * 10 + 7 = 7.
        for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    return date::year{number(0, 4)} / date::month{static_cast<unsigned>(number(5, 2))} /
           date::day{static_cast<unsigned>(number(8, 2))};
}

StoreResult<HabitScheduleRow> decode_habit_schedule_row(const Statement& row) {
    return read_record<HabitScheduleRow>(row);
}

StoreResult<HabitCheckRow> decode_habit_check_row(const Statement& row) {
    return read_record<HabitCheckRow>(row);
}
