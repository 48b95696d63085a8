/*
 * Builds the habit answer for one date. It works out the Monday-to-Sunday week, loads habits,
 * versions, the week's entries and the latest plans in one transaction, and then assembles a row
 * per habit in memory. Loaded rows are grouped by habit id, and assembling moves data out of those
 * groups, so a habit must not be answered twice. The week's dates are fixed before the
 * transaction, but today is known only once the workspace zone has been read.
 */
#include "store/habits/habit_snapshot.h"

#include <array>
#include <chrono>
#include <map>
#include <utility>

#include "runtime/clock.h"
#include "store/database.h"
#include "store/habits/habit_calendar.h"
#include "store/habits/habit_rows.h"
#include "store/habits/habit_schedule.h"
#include "store/open_database.h"
#include "time/time_zones.h"

using payload::field;

// Both statics are built on the first call and live until the program ends, so the returned
// reference stays usable. The quoted strings are the names in the payload, which differ from the
// member names: day_period goes out as dayPeriod.
const payload::RecordDesc& HabitPlacement::record_desc() {
    using R = HabitPlacement;
    static const payload::FieldDesc fields[] = {
        field<&R::day_period>("dayPeriod"),
        field<&R::day_rank>("dayRank"),
        field<&R::version>("version"),
    };
    static const auto desc = payload::closed_record("HabitPlacement", fields);
    return desc;
}

const payload::RecordDesc& HabitWeek::record_desc() {
    using R = HabitWeek;
    static const payload::FieldDesc fields[] = {
        field<&R::from>("from"),
        field<&R::until>("until"),
        field<&R::done>("done"),
        field<&R::target>("target"),
        field<&R::skipped>("skipped"),
        field<&R::remaining_dates>("remainingDates"),
        field<&R::incomplete>("incomplete"),
        field<&R::state>("state"),
    };
    static const auto desc = payload::closed_record("HabitWeek", fields);
    return desc;
}

const payload::RecordDesc& HabitSnapshotRow::record_desc() {
    using R = HabitSnapshotRow;
    static const payload::FieldDesc fields[] = {
        field<&R::habit>("habit"),           field<&R::rules>("rules"),
        field<&R::schedule>("schedule"),     field<&R::entry>("entry"),
        field<&R::applicable>("applicable"), field<&R::collapsed>("collapsed"),
        field<&R::placement>("placement"),   field<&R::week>("week"),
    };
    static const auto desc = payload::closed_record("HabitSnapshotRow", fields);
    return desc;
}

const payload::RecordDesc& HabitSnapshot::record_desc() {
    using R = HabitSnapshot;
    static const payload::FieldDesc fields[] = {
        field<&R::date>("date"),
        field<&R::today>("today"),
        field<&R::time_zone>("timeZone"),
        field<&R::habits>("habits"),
    };
    static const auto desc = payload::closed_record("HabitSnapshot", fields);
    return desc;
}

namespace {

// The order set here, with id breaking ties, becomes the order of the snapshot's rows, as no later
// step sorts them.
constexpr std::string_view kHabitsSelect =
    "SELECT id,name,start_date,trigger_context,normal_version,minimum_version,notes,project_id,"
    "version,created_at FROM habits WHERE owner_id=? AND deleted_at IS NULL "
    "ORDER BY created_at,id";
// Every version of the owner's habits, those in the trash too, in the order they come.
constexpr std::string_view kSchedulesSelect =
    "SELECT s.* FROM habits h JOIN habit_schedules s ON s.habit_id=h.id WHERE h.owner_id=?";
// Both bounds are included, so check-ins of Monday and Sunday load. Entries of deleted habits load
// too, but no row is built for them.
constexpr std::string_view kEntriesSelect =
    "SELECT e.* FROM habits h JOIN habit_entries e ON e.habit_id=h.id WHERE h.owner_id=? AND "
    "e.local_date>=? AND e.local_date<=?";
// Per live habit, its latest day plan on or before the date: one key seek each, the same row
// the walk of every plan up to the date, newest first, meets first.
constexpr std::string_view kPlacementSelect =
    "SELECT p.habit_id,p.local_date,p.day_period,p.day_rank,p.version FROM habits h JOIN "
    "habit_daily_plans p ON p.habit_id=h.id AND p.local_date=(SELECT q.local_date FROM "
    "habit_daily_plans q WHERE q.habit_id=h.id AND q.local_date<=? ORDER BY q.local_date DESC "
    "LIMIT 1) WHERE h.owner_id=? AND h.deleted_at IS NULL";

// Stands in only when no zone is stored; a stored name that is not a zone is an error instead.
constexpr std::string_view kDefaultZone = "UTC";
// The period of a habit that has no plan on or before the date.
constexpr std::string_view kDefaultPeriod = "morning";

// One row of kPlacementSelect. Its local_date tells a plan made for the requested date from an
// older one that is carried over.
struct PlanRow {
    std::string habit_id;
    std::string local_date;
    std::string day_period;
    std::int64_t day_rank = 0;
    std::int64_t version = 0;
};

}  // namespace

// Stands outside the unnamed namespace because a specialization must be declared in the namespace
// of its primary template or in one around it.
template <>
struct RecordFields<PlanRow> {
    static constexpr auto fields = std::tuple{record_field("habit_id", &PlanRow::habit_id),
                                              record_field("local_date", &PlanRow::local_date),
                                              record_field("day_period", &PlanRow::day_period),
                                              record_field("day_rank", &PlanRow::day_rank),
                                              record_field("version", &PlanRow::version)};
};

namespace {

// What one snapshot loads, grouped by habit where the answer looks per habit.
struct Loaded {
    std::vector<HabitRecord> habits;
    std::map<std::string, std::vector<HabitScheduleRow>, std::less<>> schedules;
    std::map<std::string, std::vector<HabitCheckRow>, std::less<>> entries;
    // At most one plan per habit; emplace keeps the first if another came.
    std::map<std::string, PlanRow, std::less<>> plans;
};

// The dates of the week around the requested date.
struct Week {
    date::sys_days monday;
    std::string from;
    std::string until;
    // Left empty by week_around and filled in by read_habit_snapshot once the zone is known.
    std::string today;
    std::string date;
    // Monday comes first, and texts[i] is the text of days[i].
    std::array<date::sys_days, 7> days;
    std::array<std::string, 7> texts;
};

// The values are given by position, so they must follow the member order of HabitRuleRecord; two
// neighbouring texts could be swapped without a compile error. Taking the row by value lets one
// caller copy a version and another move it.
HabitRuleRecord rule_record(HabitScheduleRow row) {
    return HabitRuleRecord{std::move(row.habit_id),
                           row.version,
                           std::move(row.effective_from),
                           std::move(row.effective_until),
                           std::move(row.frequency),
                           std::move(row.weekdays),
                           row.weekly_target,
                           row.paused,
                           row.interval_days,
                           std::move(row.time_zone)};
}

HabitEntryRecord entry_record(HabitCheckRow row) {
    return HabitEntryRecord{std::move(row.habit_id), std::move(row.local_date),
                            std::move(row.status),   std::move(row.note),
                            std::move(row.timezone), std::move(row.occurred_at),
                            row.schedule_version,    row.version};
}

StoreResult<std::string> workspace_zone(Connection& connection, std::string_view owner_id) {
    // An empty optional means no zone is stored, which is not a failure.
    const auto stored = TRY(stored_workspace_zone(connection, owner_id));
    if (!stored) return std::string(kDefaultZone);
    if (!is_time_zone_name(*stored)) {
        return fail(StoreError::technical("Invalid workspace timezone"));
    }
    return *stored;
}

// Appends each row to its habit's list, in load order. The rows come habit by habit, so a run of
// one habit's rows looks its list up once.
template <class Row>
void group_by_habit(std::vector<Row> rows,
                    std::map<std::string, std::vector<Row>, std::less<>>& lists) {
    // Both pointers survive later insertions, because std::map does not move its nodes.
    std::vector<Row>* list = nullptr;
    const std::string* list_habit = nullptr;
    for (auto& row : rows) {
        // If a habit's rows come in several runs, they still land in one list: try_emplace finds
        // the existing list and costs only another lookup.
        if (!list_habit || *list_habit != row.habit_id) {
            const auto at = lists.try_emplace(row.habit_id).first;
            list = &at->second;
            // Points at the map's key, not at the row's own habit_id, which is moved away below.
            list_habit = &at->first;
        }
        list->push_back(std::move(row));
    }
}

StoreResult<void> load_schedules(Connection& connection, std::string_view owner_id,
                                 Loaded& loaded) {
    auto select = TRY(connection.prepare(kSchedulesSelect));
    select.bind_all(owner_id);
    group_by_habit(TRY(read_records<HabitScheduleRow>(select)), loaded.schedules);
    return {};
}

StoreResult<void> load_entries(Connection& connection, std::string_view owner_id, const Week& week,
                               Loaded& loaded) {
    auto select = TRY(connection.prepare(kEntriesSelect));
    select.bind_all(owner_id, week.from, week.until);
    group_by_habit(TRY(read_records<HabitCheckRow>(select)), loaded.entries);
    return {};
}

StoreResult<void> load_plans(Connection& connection, std::string_view owner_id,
                             std::string_view date, Loaded& loaded) {
    auto select = TRY(connection.prepare(kPlacementSelect));
    // The date is bound first because the subquery's placeholder stands before the owner's in the
    // SQL text.
    select.bind_all(date, owner_id);
    for (auto& row : TRY(read_records<PlanRow>(select))) {
        // The map key takes the id over, so habit_id of the stored PlanRow must not be read
        // afterwards.
        std::string habit_id = std::move(row.habit_id);
        loaded.plans.emplace(std::move(habit_id), std::move(row));
    }
    return {};
}

StoreResult<Loaded> load(Connection& connection, std::string_view owner_id, const Week& week) {
    Loaded loaded;
    auto habits = TRY(connection.prepare(kHabitsSelect));
    habits.bind_all(owner_id);
    loaded.habits = TRY(read_records<HabitRecord>(habits));
    TRY(load_schedules(connection, owner_id, loaded));
    TRY(load_entries(connection, owner_id, week, loaded));
    // Plans are read up to the requested date, not up to Sunday, so a plan for a later day of the
    // week has no effect.
    TRY(load_plans(connection, owner_id, week.date, loaded));
    return loaded;
}

// The order of the tests matters. A week that holds today reads as running even when it is
// incomplete, and an incomplete future week reads as incomplete, not as yet to start. Only a
// complete past week is measured against its target; with nothing due the target is 0, and 0 >= 0
// counts as reached.
std::string week_state(const Week& week, bool incomplete, std::int64_t done, std::int64_t target) {
    if (week.today >= week.from && week.today <= week.until) return "进行中";
    if (incomplete) return "不完整周";
    if (week.today < week.from) return "尚未开始";
    return done >= target ? "已达标" : "已结束";
}

// One habit's answer row. Takes the habit's loaded versions and entries over: each habit is
// answered once.
HabitSnapshotRow habit_row(Loaded& loaded, const Week& week, date::sys_days day,
                           HabitRecord habit) {
    // Owns the rows that on_date, first_in_week and week_version point into, so it must not grow
    // or be reordered while they are in use.
    std::vector<HabitScheduleRow> versions;
    if (auto found = loaded.schedules.find(habit.id); found != loaded.schedules.end()) {
        versions = std::move(found->second);
    }
    std::vector<HabitCheckRow> entries;
    if (auto found = loaded.entries.find(habit.id); found != loaded.entries.end()) {
        entries = std::move(found->second);
    }
    // Returns a pointer that is not const, so that the date's entry can be moved out further down.
    const auto entry_on = [&](std::string_view text) -> HabitCheckRow* {
        for (auto& check : entries) {
            if (check.local_date == text) return &check;
        }
        return nullptr;
    };

    HabitSnapshotRow row;
    // Null when no version covers the requested date; the row then has no schedule and is neither
    // applicable nor collapsed.
    const HabitScheduleRow* on_date = schedule_in_force(versions, habit.id, day);
    HabitWeek& summary = row.week;
    summary.from = week.from;
    summary.until = week.until;
    // Counts the due days of the week, whether done, skipped or open.
    std::int64_t available = 0;
    bool gap_or_pause = false;
    const HabitScheduleRow* first_in_week = nullptr;
    // More than one version in force over the week (what schedule_versions_over_days would
    // count), seen on the days as they are looked up: versions of one habit are distinct rows.
    bool several_versions = false;
    for (std::size_t i = 0; i < week.days.size(); ++i) {
        const date::year_month_day week_day{week.days[i]};
        const HabitScheduleRow* version = schedule_in_force(versions, habit.id, week_day);
        // One day without a version, or with a paused one, is enough to make the week incomplete.
        if (!version || version->paused) gap_or_pause = true;
        if (version && !first_in_week) first_in_week = version;
        if (version && version != first_in_week) several_versions = true;
        // A check-in on a day the version does not ask for counts neither as done nor as skipped.
        if (!version || !habit_due_on(*version, week_day)) continue;
        ++available;
        const HabitCheckRow* check = entry_on(week.texts[i]);
        // An empty status compares unequal to both texts, so such an entry is treated like a day
        // without a check-in.
        if (check && check->status == "done") {
            ++summary.done;
        } else if (check && check->status == "skipped") {
            ++summary.skipped;
        } else if (week.texts[i] >= week.today) {
            // Today still counts as remaining. If today is Wednesday, an unmarked Tuesday appears
            // in no count or list, while unmarked due days from Wednesday on are listed.
            summary.remaining_dates.push_back(week.texts[i]);
        }
    }
    // A start on the Monday itself leaves the week complete, since the comparison is strict.
    summary.incomplete = habit.start_date > week.from || gap_or_pause || several_versions;
    // With no version on the requested date, the first one found in the week settles the target.
    const HabitScheduleRow* week_version = on_date ? on_date : first_in_week;
    // A "weekdays" rule of [1,3,5] in force all week with an interval of 1 gives a target of 3; a
    // "weekly" rule with weekly_target 2 gives 2, although all seven days are due. A skipped day
    // stays in `available` and so does not lower the target.
    summary.target = week_version && week_version->frequency == "weekly"
                         ? week_version->weekly_target
                         : available;
    summary.state = week_state(week, summary.incomplete, summary.done, summary.target);

    // Depends on the week's total, not on the date's own check-in: once a weekly target of 2 is
    // met, the habit is collapsed for every date of that week on which the weekly version is in
    // force.
    row.collapsed = on_date && on_date->frequency == "weekly" && summary.done >= summary.target;
    row.applicable = on_date && habit_due_on(*on_date, day);
    // Copies the version, since the same row also goes into row.rules. All use of on_date has to
    // come before the loop that moves `versions` out.
    if (on_date) row.schedule = rule_record(*on_date);
    // Comes after the week loop, because the move empties an entry whose status that loop still
    // reads.
    if (HabitCheckRow* check = entry_on(week.date)) row.entry = entry_record(std::move(*check));
    row.placement.day_period = std::string(kDefaultPeriod);
    if (const auto plan = loaded.plans.find(habit.id); plan != loaded.plans.end()) {
        row.placement.day_period = std::move(plan->second.day_period);
        // An older plan lends only its period. A Monday plan for "evening", read for Wednesday,
        // gives "evening" with rank 0 and no version, so a version being present shows that the
        // date has its own plan.
        if (plan->second.local_date == week.date) {
            row.placement.day_rank = plan->second.day_rank;
            row.placement.version = plan->second.version;
        }
    }
    row.rules.reserve(versions.size());
    for (auto& version : versions) row.rules.push_back(rule_record(std::move(version)));
    // Moved last, as the lookups and the start date test above still read the habit.
    row.habit = std::move(habit);
    return row;
}

StoreResult<Week> week_around(date::sys_days day) {
    Week week;
    // A Thursday goes back three days to reach Monday. Either checked step can fail near the ends
    // of the calendar, and the error is passed on.
    week.monday = TRY(add_calendar_days(day, -weekday_index(day)));
    const auto sunday = TRY(add_calendar_days(week.monday, 6));
    week.from = calendar_date_text(week.monday);
    week.until = calendar_date_text(sunday);
    week.date = calendar_date_text(day);
    for (std::size_t i = 0; i < week.days.size(); ++i) {
        // Plain addition is enough: both ends of the week have passed the checked addition, and
        // the other days lie between them.
        week.days[i] = week.monday + date::days{static_cast<int>(i)};
        week.texts[i] = calendar_date_text(week.days[i]);
    }
    return week;
}

}  // namespace

StoreResult<HabitSnapshot> read_habit_snapshot(OpenDatabase& database, std::string_view date) {
    // The date and its week are checked before the transaction, so a bad date never reaches the
    // database.
    const auto requested = TRY(parse_calendar_date(date));
    const date::sys_days day{requested};
    auto week = TRY(week_around(day));
    return in_transaction(
        *database.pool, [&](Connection& connection) -> StoreResult<HabitSnapshot> {
            HabitSnapshot snapshot;
            snapshot.date = std::string(date);
            snapshot.time_zone = TRY(workspace_zone(connection, database.owner_id));
            // Today is the date in the workspace's zone, which can differ from the date on the
            // machine.
            const auto now = std::chrono::floor<std::chrono::seconds>(current_time());
            snapshot.today = local_date_in_zone(snapshot.time_zone, now);
            // Must be set before habit_row runs. An empty text sorts before every date, so a
            // complete week would read as not yet started and unmarked past days would be listed
            // as remaining.
            week.today = snapshot.today;
            auto loaded = TRY(load(connection, database.owner_id, week));
            snapshot.habits.reserve(loaded.habits.size());
            for (auto& habit : loaded.habits) {
                // habit_row empties entries of the maps in `loaded` but leaves the habits vector
                // alone, so this loop is not disturbed.
                snapshot.habits.push_back(habit_row(loaded, week, day, std::move(habit)));
            }
            return snapshot;
        });
}
