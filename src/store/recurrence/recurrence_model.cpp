#include "store/recurrence/recurrence_model.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <nlohmann/json.hpp>

#include "payload/payload.h"
#include "platform/uuid.h"
#include "store/database.h"
#include "store/text_chars.h"
#include "time/calendar_date.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {

using namespace std::chrono;

// A template deleted through sync counts as missing.
constexpr std::string_view kLiveTemplate =
    "SELECT * FROM recurrence_templates WHERE id=? AND owner_id=? AND deleted_at IS NULL";
constexpr std::string_view kOccurrenceTasks =
    "SELECT id,version,occurrence_key,title,(is_occurrence_override=1 OR "
    "status IN('in_progress','blocked') OR waiting=1) AS exception,status FROM tasks "
    "WHERE recurrence_template_id=? AND owner_id=? AND deleted_at IS NULL ORDER BY id";

constexpr std::string_view kEffectiveDateSentence =
    "生效日期应在明天起且不早于模板开始日（不晚于2200年），并填写有效规则";
constexpr std::size_t kTitleLimit = 500;
constexpr std::string_view kOutOfRange = "日期超出范围";
constexpr std::int64_t kLongestInterval = 3650;

// A rule made ready for testing many days: its anchor read once, its weekdays as a set.
struct DayMatcher {
    std::optional<CalendarDay> anchor;
    unsigned weekday_bits = 0;  // bit n for ISO weekday n
    bool by_weekdays = false;
    std::int64_t interval = 0;
    bool enabled = false;

    bool matches(CalendarDay day) const {
        if (!anchor || day < *anchor) return false;
        if (by_weekdays) return (weekday_bits >> weekday{day}.iso_encoding()) & 1u;
        if (interval < 1) return false;
        return (day - *anchor).count() % interval == 0;
    }
};

// The weekday numbers of a stored list: none when the text is not a JSON array of unsigned
// 32-bit integers.
std::optional<std::vector<std::uint32_t>> read_weekdays(std::string_view text) {
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_array()) return std::nullopt;
    std::vector<std::uint32_t> days;
    for (const auto& element : value) {
        if (!element.is_number_unsigned() ||
            element.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
            return std::nullopt;
        }
        days.push_back(static_cast<std::uint32_t>(element.get<std::uint64_t>()));
    }
    return days;
}

DayMatcher matcher_of(const RecurrenceTemplate& rule) {
    DayMatcher matcher;
    if (const auto anchor = parse_date_text(rule.start_date)) matcher.anchor = *anchor;
    if (const auto days = read_weekdays(rule.weekdays); days && !days->empty()) {
        matcher.by_weekdays = true;
        for (std::uint32_t day : *days) {
            if (day >= 1 && day <= 7) matcher.weekday_bits |= 1u << day;
        }
    }
    matcher.interval = effective_interval(rule.interval_days, rule.interval_days_extended);
    matcher.enabled = rule.enabled;
    return matcher;
}

// The template with the rule fields of one version.
RecurrenceTemplate with_version(const RecurrenceTemplate& template_row,
                                const RecurrenceRule& version) {
    RecurrenceTemplate rule = template_row;
    rule.title = version.title;
    rule.start_date = version.anchor_date;
    rule.interval_days = version.interval_days;
    rule.interval_days_extended = version.interval_days_extended;
    rule.weekdays = version.weekdays;
    rule.time_zone = version.time_zone;
    rule.enabled = template_row.enabled && version.active;
    return rule;
}

}  // namespace

std::string occurrence_task_id(std::string_view template_id, std::string_view date) {
    std::string name = "tavrin:occurrence:";
    name.append(template_id);
    name.push_back(':');
    name.append(date);
    return uuid_v5(kUrlNamespaceId, name);
}

StoreResult<RecurrenceTemplate> decode_recurrence_template_row(const Statement& row) {
    RecurrenceTemplate decoded;
    decoded.id = TRY(row.text("id"));
    decoded.title = TRY(row.text("title"));
    decoded.start_date = TRY(row.text("start_date"));
    decoded.time_zone = TRY(row.text("time_zone"));
    decoded.weekdays = TRY(row.text("weekdays"));
    decoded.project_id = TRY(row.optional_text("project_id"));
    decoded.expanded_through = TRY(row.optional_text("expanded_through"));
    decoded.interval_days = TRY(row.integer("interval_days"));
    decoded.version = TRY(row.integer("version"));
    decoded.interval_days_extended = TRY(row.optional_integer("interval_days_extended"));
    decoded.enabled = TRY(row.boolean("enabled"));
    return decoded;
}

StoreResult<RecurrenceTemplate> read_live_template(Connection& connection,
                                                   std::string_view owner_id,
                                                   std::string_view template_id) {
    auto select = TRY(connection.prepare(kLiveTemplate));
    select.bind_all(template_id, owner_id);
    TRY(select.step_one());
    return decode_recurrence_template_row(select);
}

StoreResult<std::vector<RecurrenceRule>> read_rule_history(Connection& connection,
                                                           std::string_view template_id) {
    auto select = TRY(connection.prepare(kRecurrenceRulesQuery));
    select.bind_all(template_id);
    std::vector<RecurrenceRule> history;
    while (TRY(select.step())) {
        RecurrenceRule rule;
        rule.effective_date = TRY(select.text("effective_date"));
        rule.title = TRY(select.text("title"));
        rule.interval_days = TRY(select.integer("interval_days"));
        rule.interval_days_extended = TRY(select.optional_integer("interval_days_extended"));
        rule.active = TRY(select.boolean("active"));
        rule.weekdays = TRY(select.text("weekdays"));
        rule.time_zone = TRY(select.text("time_zone"));
        rule.anchor_date = TRY(select.text("anchor_date"));
        history.push_back(std::move(rule));
    }
    return history;
}

StoreResult<std::vector<OccurrenceTask>> read_occurrence_tasks(Connection& connection,
                                                               std::string_view owner_id,
                                                               std::string_view template_id) {
    auto select = TRY(connection.prepare(kOccurrenceTasks));
    select.bind_all(template_id, owner_id);
    std::vector<OccurrenceTask> tasks;
    while (TRY(select.step())) {
        OccurrenceTask task;
        task.id = TRY(select.text(0));
        task.version = TRY(select.integer(1));
        task.occurrence_key = TRY(select.text(2));
        task.title = TRY(select.text(3));
        task.exception = TRY(select.boolean(4));
        task.status = TRY(select.text(5));
        tasks.push_back(std::move(task));
    }
    return tasks;
}

StoreResult<CalendarDay> parse_date_text(std::string_view text) {
    TRY(parse_iso_date(text));
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    // A canonical date is exactly "YYYY-MM-DD".
    return CalendarDay{year{number(0, 4)} / number(5, 2) / number(8, 2)};
}

StoreResult<CalendarDay> add_days(CalendarDay day, int offset) {
    const CalendarDay moved = day + days{offset};
    const int moved_year = int(year_month_day{moved}.year());
    if (moved_year < 0 || moved_year > 9999) {
        return fail(StoreError::technical(std::string(kOutOfRange)));
    }
    return moved;
}

std::string date_text(CalendarDay day) { return iso_date_text(day); }

std::int64_t effective_interval(std::int64_t interval_days, std::optional<std::int64_t> extended) {
    return extended ? *extended : interval_days;
}

RecurrenceTemplate rule_in_force(const RecurrenceTemplate& template_row,
                                 const std::vector<RecurrenceRule>& history, CalendarDay day) {
    const std::string text = date_text(day);
    for (auto version = history.rbegin(); version != history.rend(); ++version) {
        if (version->effective_date <= text) return with_version(template_row, *version);
    }
    return template_row;
}

bool rule_matches_date(const RecurrenceTemplate& rule, CalendarDay day) {
    return matcher_of(rule).matches(day);
}

namespace {

// Whether the version has started on `day`: its start day for a canonical date, else the text
// order itself.
bool version_started(const RecurrenceRule& version, CalendarDay day) {
    if (const auto start = parse_date_text(version.effective_date)) return *start <= day;
    return version.effective_date <= date_text(day);
}

// Calls `stretch(first, last, matcher)` for each run of days, from the day after the mark (or
// the start date) through `through`, under one enabled rule in force. Days ascend, so the version
// in force only moves forward through the ordered history.
template <class Stretch>
StoreResult<void> walk_rule_stretches(const RecurrenceTemplate& template_row,
                                      const std::vector<RecurrenceRule>& history,
                                      CalendarDay through, Stretch&& stretch) {
    CalendarDay day = template_row.expanded_through
                          ? TRY(add_days(TRY(parse_date_text(*template_row.expanded_through)), 1))
                          : TRY(parse_date_text(template_row.start_date));
    std::size_t next = 0;  // the first version that has not started yet
    DayMatcher matcher = matcher_of(template_row);
    while (day <= through) {
        bool advanced = false;
        while (next < history.size() && version_started(history[next], day)) {
            ++next;
            advanced = true;
        }
        if (advanced) matcher = matcher_of(with_version(template_row, history[next - 1]));
        // The run ends the day before the next version starts; a start that is not a date is
        // looked at day by day.
        CalendarDay last = through;
        if (next < history.size()) {
            const auto start = parse_date_text(history[next].effective_date);
            if (!start) {
                last = day;
            } else if (*start - days{1} < last) {
                last = *start - days{1};
            }
        }
        if (matcher.enabled) stretch(day, last, matcher);
        day = last + days{1};
    }
    return {};
}

// The days of [first, last] on which the rule matches, without visiting each.
std::int64_t count_matches(const DayMatcher& matcher, CalendarDay first, CalendarDay last) {
    if (!matcher.anchor) return 0;
    first = std::max(first, *matcher.anchor);
    if (first > last) return 0;
    if (matcher.by_weekdays) {
        const std::int64_t span = (last - first).count() + 1;
        std::int64_t count = std::popcount(matcher.weekday_bits) * (span / 7);
        for (CalendarDay day = first + days{span / 7 * 7}; day <= last; day += days{1}) {
            count += matcher.matches(day);
        }
        return count;
    }
    if (matcher.interval < 1) return 0;
    const std::int64_t offset = (first - *matcher.anchor).count() % matcher.interval;
    const CalendarDay match = offset == 0 ? first : first + days{matcher.interval - offset};
    if (match > last) return 0;
    return (last - match).count() / matcher.interval + 1;
}

}  // namespace

StoreResult<std::vector<CalendarDay>> expand_recurrence_dates(
    const RecurrenceTemplate& template_row, const std::vector<RecurrenceRule>& history,
    CalendarDay through) {
    std::vector<CalendarDay> dates;
    TRY(walk_rule_stretches(template_row, history, through,
                            [&](CalendarDay first, CalendarDay last, const DayMatcher& matcher) {
                                for (CalendarDay day = first; day <= last; day += days{1}) {
                                    if (matcher.matches(day)) dates.push_back(day);
                                }
                            }));
    return dates;
}

StoreResult<std::int64_t> count_recurrence_dates(const RecurrenceTemplate& template_row,
                                                 const std::vector<RecurrenceRule>& history,
                                                 CalendarDay through) {
    std::int64_t count = 0;
    TRY(walk_rule_stretches(template_row, history, through,
                            [&](CalendarDay first, CalendarDay last, const DayMatcher& matcher) {
                                count += count_matches(matcher, first, last);
                            }));
    return count;
}

StoreResult<std::optional<std::string>> occurrence_status(const RecurrenceTemplate& rule,
                                                          std::string_view occurrence_key,
                                                          bool exception, std::string_view status,
                                                          bool overwrite_overrides) {
    using Status = std::optional<std::string>;
    if (occurrence_key < std::string_view(rule.start_date)) return Status{};
    if (exception && !overwrite_overrides) return Status{};
    if (status == "completed") return Status{};
    const CalendarDay day = TRY(parse_date_text(occurrence_key));
    if (!rule_matches_date(rule, day)) return Status{"cancelled"};
    return Status{status == "cancelled" ? std::string("todo") : std::string(status)};
}

StoreResult<void> validate_recurrence_rule(const RecurrenceTemplate& template_row,
                                           const RecurrenceEdit& edit,
                                           std::string_view occurred_at) {
    if (!is_time_zone_name(edit.time_zone)) return fail(StoreError::user("无效时区"));
    const auto instant = parse_instant(occurred_at);
    if (!instant) return fail(StoreError::technical(std::string(kUnreadableInstant)));
    const CalendarDay today =
        TRY(parse_date_text(local_date_in_zone(edit.time_zone, instant->seconds)));
    const CalendarDay effective = TRY(parse_date_text(edit.effective_date));
    if (!template_row.enabled || template_row.version != edit.expected_version) {
        return fail(StoreError::state_conflict());
    }
    if (effective <= today) return fail(StoreError::user(kEffectiveDateSentence));
    const CalendarDay start = TRY(parse_date_text(template_row.start_date));
    if (effective < start || int(year_month_day{effective}.year()) > 2200) {
        return fail(StoreError::user(kEffectiveDateSentence));
    }
    const bool weekdays_valid = std::all_of(edit.weekdays.begin(), edit.weekdays.end(),
                                            [](std::uint32_t day) { return day >= 1 && day <= 7; });
    const bool rule_valid = !trim_unicode_white_space(edit.title).empty() &&
                            edit.interval_days >= 1 && edit.interval_days <= kLongestInterval &&
                            count_chars(edit.title) <= kTitleLimit && weekdays_valid;
    if (!rule_valid) return fail(StoreError::user(kEffectiveDateSentence));
    return {};
}

StoreResult<void> check_version_list(const std::vector<payload::VersionPair>& actual,
                                     std::vector<payload::VersionPair> expected) {
    std::sort(expected.begin(), expected.end());
    if (expected != actual) return fail(StoreError::state_conflict());
    return {};
}

StoreResult<void> check_expected_versions(const std::vector<OccurrenceTask>& tasks,
                                          std::vector<payload::VersionPair> expected) {
    std::vector<payload::VersionPair> actual;
    actual.reserve(tasks.size());
    for (const OccurrenceTask& task : tasks) actual.emplace_back(task.id, task.version);
    return check_version_list(actual, std::move(expected));
}

RecurrenceTemplate edited_rule(const RecurrenceTemplate& template_row, const RecurrenceEdit& edit) {
    RecurrenceTemplate rule = template_row;
    rule.title = std::string(trim_unicode_white_space(edit.title));
    rule.start_date = edit.effective_date;
    rule.time_zone = edit.time_zone;
    rule.weekdays = weekdays_text(edit.weekdays);
    rule.interval_days = edit.interval_days;
    rule.interval_days_extended = edit.interval_days;
    return rule;
}

std::string weekdays_text(const std::vector<std::uint32_t>& weekdays) {
    return payload::write_text(weekdays);
}
