// The rule history of a recurrence or a habit written as `recurrence_rules` rows (replaced as a
// whole) or `habit_schedules` versions (matched by start date, kept, never deleted).
#include <algorithm>
#include <optional>

#include "store/entities/entity_apply.h"
#include "store/entities/entity_mirror.h"
#include "store/entities/entity_side_writes.h"
#include "store/entity_identity/json_fields.h"
#include "store/entity_identity/native_rows.h"
#include "store/json_values.h"
#include "store/sort_orders.h"
#include "time/calendar_date.h"
#include "time/time_zones.h"

namespace {
using nlohmann::json;

constexpr const char* kDeleteRules = "DELETE FROM recurrence_rules WHERE template_id=?";
// The repeat length is stored twice: interval_days is capped at kMaxStoredRepeatDays, while
// interval_days_extended holds the full value.
constexpr const char* kInsertRule =
    "INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,weekdays,"
    "time_zone,anchor_date,interval_days_extended,active) VALUES(?,?,?,?,?,?,?,?,?)";
// effective_from is left out of the update because an existing version is reused only when its
// start date already equals the entry's.
constexpr const char* kUpsertSchedule =
    "INSERT INTO habit_schedules(habit_id,version,effective_from,effective_until,frequency,"
    "weekdays,weekly_target,paused,interval_days,time_zone) VALUES(?,?,?,?,?,?,?,?,?,?) "
    "ON CONFLICT(habit_id,version) DO UPDATE SET effective_until=excluded.effective_until,"
    "frequency=excluded.frequency,weekdays=excluded.weekdays,weekly_target=excluded.weekly_target,"
    "paused=excluded.paused,interval_days=excluded.interval_days,time_zone=excluded.time_zone";

// A recurrence interval above kMaxRepeatDays is refused; one between the two limits is accepted
// but capped in interval_days. An interval of 1000 is stored as 366 and 1000, and 4000 fails.
constexpr std::int64_t kMaxRepeatDays = 3650;
constexpr std::int64_t kMaxStoredRepeatDays = 366;

// The keys matter as well as the values: sorted_rule_history copies just these members from the
// entity's data when it has to build an entry itself. The title is not among them and is found
// later through entry_text_or.
const json& recurrence_defaults() {
    static const json defaults = {{"frequency", "interval"}, {"interval", 1},
                                  {"weekdays", json::array()}, {"timeZone", kDefaultEntityZone},
                                  {"active", true}};
    return defaults;
}

const json& habit_defaults() {
    static const json defaults = {{"frequency", "daily"}, {"weekdays", json::array()},
                                  {"target", 1},          {"paused", false},
                                  {"interval", 1}};
    return defaults;
}

// The member's integer when it is 2 or more, else 1 (also for no integer).
std::int64_t at_least_one(const json& value) {
    auto number = json_integer_view(value);
    return number && *number >= 2 ? *number : 1;
}

// Only real JSON booleans count, so a missing member, null, 1 or "true" is neither true nor false.
// Callers pick the test that gives the wanted default: a rule is active unless told false, a
// schedule runs unless paused is true.
bool is_json_true(const json& value) { return value.is_boolean() && value.get<bool>(); }
bool is_json_false(const json& value) { return value.is_boolean() && !value.get<bool>(); }

StoreResult<void> insert_rule(Connection& connection, const Entity& entity, const json& entry) {
    std::string date = json_string_field(entry, "effectiveDate");
    TRY(parse_iso_date(date));
    auto interval = json_integer_view(json_member_or_null(entry, "interval"));
    // Only the upper limit is an error here. A missing or non-integer interval passes, and
    // at_least_one turns it into 1, as it does zero and negative numbers.
    if (interval && *interval > kMaxRepeatDays)
        return fail(StoreError::technical(kRepeatIntervalOutOfRange));
    std::int64_t days = at_least_one(json_member_or_null(entry, "interval"));
    const json& listed = json_member_or_null(entry, "weekdays");
    const json& frequency = json_member_or_null(entry, "frequency");
    // Weekdays listed under another frequency are dropped and stored as an empty array.
    json weekdays = listed.is_array() && frequency == "weekdays" ? weekday_numbers_sunday7(listed)
                                                                 : json::array();
    std::string zone = entry_text_or(entry, entity.data, "timeZone", kDefaultEntityZone);
    if (!is_time_zone_name(zone)) return fail(StoreError::technical(kRuleZoneInvalid));
    std::string title = entry_text_or(entry, entity.data, "title", "");
    // Without an anchor date of its own, the rule counts from its effective date.
    const std::string* anchor = optional_string_field(entry, "anchorDate");
    bool active = !is_json_false(json_member_or_null(entry, "active"));
    return run_statement(connection, kInsertRule, entity.id, date, title,
                         std::min(days, kMaxStoredRepeatDays), compact_json(weekdays), zone,
                         anchor ? *anchor : date, days, active);
}

// A value that is not a JSON string equals none of these, so passing this test also means that
// get<std::string>() on the frequency cannot throw.
bool is_mapped_frequency(const json& frequency) {
    return frequency == "daily" || frequency == "weekly" || frequency == "weekdays" ||
           frequency == "interval";
}

// The version of the first kept row starting on `start` (0 when its version is no integer).
std::optional<std::int64_t> kept_version(const std::vector<json>& kept, const std::string& start) {
    for (const json& row : kept) {
        if (json_string_field(row, "effective_from") == start) return json_i64_field(row, "version");
    }
    return std::nullopt;
}

// Hands out `next` and moves it on; none is left once the top of the range was handed out.
StoreResult<std::int64_t> take_version(std::optional<std::int64_t>& next) {
    // The empty state is kept apart from the last number so that the top version can still be
    // handed out; only the request after it fails.
    if (!next) return fail(StoreError::technical(kVersionOutOfRange));
    std::int64_t version = *next;
    auto after = version_after(version);
    next = after ? std::optional<std::int64_t>(*after) : std::nullopt;
    return version;
}

StoreResult<void> upsert_schedule(Connection& connection, const Entity& entity, const json& entry,
                                  std::int64_t version, const std::optional<std::string>& until) {
    const json& frequency = json_member_or_null(entry, "frequency");
    if (!is_mapped_frequency(frequency))
        return fail(StoreError::technical(kHabitFrequencyUnmapped));
    // The table gets no "interval" frequency: it is written as "daily" with the day count in
    // interval_days. Frequency "interval" with interval 3 becomes "daily" and 3, while "weekly"
    // with interval 3 stays "weekly" and 1.
    bool by_interval = frequency == "interval";
    const json& listed = json_member_or_null(entry, "weekdays");
    json weekdays = listed.is_array() ? weekday_numbers_sunday7(listed) : json::array();
    std::int64_t interval_days = by_interval ? at_least_one(json_member_or_null(entry, "interval")) : 1;
    return run_statement(connection, kUpsertSchedule, entity.id, version,
                         json_string_field(entry, "effectiveDate"), until,
                         by_interval ? std::string("daily") : frequency.get<std::string>(),
                         compact_json(weekdays), at_least_one(json_member_or_null(entry, "target")),
                         is_json_true(json_member_or_null(entry, "paused")), interval_days,
                         entry_text_or(entry, entity.data, "timeZone", kDefaultEntityZone));
}

}  // namespace

std::string default_effective_date(std::string_view created_at) {
    constexpr std::size_t kDateBytes = 10;
    if (created_at.size() < kDateBytes) return "1970-01-01";
    // A UTF-8 continuation byte has the form 10xxxxxx, so finding one at index 10 means the cut
    // would split a character. In "2024-03-05T08:00" that byte is "T", and the result is
    // "2024-03-05". The ten bytes are not checked to be a date.
    bool on_boundary = created_at.size() == kDateBytes ||
                       (static_cast<unsigned char>(created_at[kDateBytes]) & 0xC0) != 0x80;
    return on_boundary ? std::string(created_at.substr(0, kDateBytes)) : "1970-01-01";
}

std::string entry_text_or(const json& entry, const json& data, std::string_view key,
                          std::string_view fallback) {
    if (const std::string* text = optional_string_field(entry, key)) return *text;
    if (const std::string* text = optional_string_field(data, key)) return *text;
    return std::string(fallback);
}

std::vector<json> sorted_rule_history(const Entity& entity, const json& defaults) {
    const json& given = json_member_or_null(entity.data, "ruleHistory");
    std::vector<json> history;
    // An empty array counts as no history, so the result holds at least one entry in either
    // branch.
    if (given.is_array() && !given.empty()) {
        history.assign(given.begin(), given.end());
    } else {
        const json& start = json_member_or_null(entity.data, "startDate");
        // Presence decides, not type: a startDate of null is copied as it is and later reads as
        // the empty text, instead of giving way to the creation date.
        bool has_start = entity.data.is_object() && entity.data.contains("startDate");
        json entry = {{"effectiveDate",
                       has_start ? start : json(default_effective_date(entity.created_at))}};
        for (const auto& [key, fallback] : defaults.items()) {
            bool present = entity.data.is_object() && entity.data.contains(key);
            entry[key] = present ? entity.data.at(key) : fallback;
        }
        history.push_back(std::move(entry));
    }
    // Entries with the same date keep their given order, and apply_habit_schedules relies on the
    // sorting to take each end date from the following entry.
    std::stable_sort(history.begin(), history.end(), compare_by_effective_date);
    return history;
}

StoreResult<void> apply_recurrence_rules(Connection& connection, const Entity& entity) {
    // A deleted recurrence returns before the delete below, so its stored rules stay.
    if (entity.kind != "recurrence" || entity.deleted) return {};
    auto history = sorted_rule_history(entity, recurrence_defaults());
    // Deleting first removes rules whose entries have left the history. No transaction is opened
    // here, so when a later entry fails, undoing the delete and the earlier inserts is up to the
    // caller.
    TRY(run_statement(connection, kDeleteRules, entity.id));
    for (const json& entry : history) TRY(insert_rule(connection, entity, entry));
    return {};
}

StoreResult<void> apply_habit_schedules(Connection& connection, const Entity& entity) {
    if (entity.kind != "habit") return {};
    // The kept rows are read once, before any write, so versions added in the loop are not matched
    // again. Two entries sharing a kept start date both write that version, and the later one
    // stands.
    auto kept = rows_with_member_text(TRY(read_native_rows(connection, "habit_schedules")),
                                      "habit_id", entity.id);
    auto history = sorted_rule_history(entity, habit_defaults());
    // Numbering starts at 0 for a habit without schedules, else after the highest kept version.
    std::optional<std::int64_t> next = 0;
    if (auto highest = entity_version(kept)) next = TRY(version_after(*highest));
    for (std::size_t i = 0; i < history.size(); ++i) {
        std::string start = json_string_field(history[i], "effectiveDate");
        // Version numbers need not follow date order. With version 1 kept from January and 2 from
        // March, a history of January, February and March updates 1, gives February the number
        // after 2, and updates 2.
        auto version = kept_version(kept, start);
        if (!version) version = TRY(take_version(next));
        std::optional<std::string> until;
        // Each schedule ends on the date the next one starts; the last has no end.
        if (i + 1 < history.size()) until = json_string_field(history[i + 1], "effectiveDate");
        TRY(upsert_schedule(connection, entity, history[i], *version, until));
    }
    return {};
}
