#include "store/habits/habit_command.h"

#include <chrono>
#include <string>
#include <variant>

#include "payload/payload.h"
#include "store/database.h"
#include "store/habits/habit_calendar.h"
#include "store/habits/habit_schedule.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/text_chars.h"
#include "store/validation.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {

constexpr std::string_view kKind = "habit";
constexpr std::size_t kNameLimit = 500;
constexpr std::size_t kTextLimit = 100000;
// Without a workspace zone the checks compare with UTC, while a new habit's first version
// stores the zone that older schedule versions were back-filled with.
constexpr std::string_view kDefaultCheckZone = "UTC";
constexpr std::string_view kDefaultCreateZone = "Asia/Hong_Kong";

constexpr std::string_view kProjectExists =
    "SELECT EXISTS(SELECT 1 FROM projects WHERE id=? AND owner_id=?)";
constexpr std::string_view kHabitInsert =
    "INSERT INTO habits(id,owner_id,name,start_date,trigger_context,normal_version,"
    "minimum_version,notes,project_id,created_at) VALUES(?,?,?,?,?,?,?,?,?,?)";
constexpr std::string_view kScheduleInsert =
    "INSERT INTO habit_schedules(habit_id,version,effective_from,frequency,weekdays,"
    "weekly_target,paused,time_zone) VALUES(?,?,?,?,?,?,?,?)";
constexpr std::string_view kScheduleOnDate =
    "SELECT s.* FROM habit_schedules s JOIN habits h ON h.id=s.habit_id WHERE s.habit_id=? AND "
    "h.owner_id=? AND s.effective_from<=? AND (s.effective_until IS NULL OR s.effective_until>?) "
    "LIMIT 1";
constexpr std::string_view kEntrySelect =
    "SELECT * FROM habit_entries WHERE habit_id=? AND local_date=?";
constexpr std::string_view kEntryUpsert =
    "INSERT INTO habit_entries(habit_id,local_date,status,note,timezone,occurred_at,"
    "schedule_version) VALUES(?,?,?,?,?,?,?) ON CONFLICT(habit_id,local_date) DO UPDATE SET "
    "status=excluded.status,note=excluded.note,timezone=excluded.timezone,"
    "occurred_at=excluded.occurred_at,schedule_version=excluded.schedule_version,"
    "version=habit_entries.version+1";
constexpr std::string_view kHabitVersion = "SELECT version FROM habits WHERE id=? AND owner_id=?";
constexpr std::string_view kLatestSchedule =
    "SELECT * FROM habit_schedules WHERE habit_id=? ORDER BY version DESC LIMIT 1";
constexpr std::string_view kScheduleClose =
    "UPDATE habit_schedules SET effective_until=? WHERE habit_id=? AND version=?";
constexpr std::string_view kHabitBump =
    "UPDATE habits SET version=version+1 WHERE id=? AND owner_id=?";

// The previous entry of a check-in, journalled beside the operation.
struct EntryBefore {
    std::optional<HabitEntryRecord> before;
    static const payload::RecordDesc& record_desc() {
        static const payload::FieldDesc fields[] = {payload::field<&EntryBefore::before>("before")};
        static const auto desc = payload::closed_record("HabitEntryBefore", fields);
        return desc;
    }
};

// What every action needs besides its own fields.
struct ActionContext {
    Connection& connection;
    std::string_view owner_id;
    const HabitCommand& command;
};

// The calendar date of `occurredAt` in `zone` (a checked zone name).
StoreResult<date::sys_days> today_in_zone(std::string_view zone, std::string_view occurred_at) {
    const auto instant = parse_instant(occurred_at);
    if (!instant) return fail(StoreError::technical("Invalid timestamp"));
    const std::string text = local_date_in_zone(zone, instant->seconds);
    return date::sys_days{TRY(parse_calendar_date(text))};
}

// The zone the action names must be a zone, and the one the workspace is in now.
StoreResult<void> check_action_zone(const ActionContext& context, std::string_view zone,
                                    std::string_view changed_sentence) {
    if (!is_time_zone_name(zone)) return fail(StoreError::user("无效时区"));
    const auto stored = TRY(stored_workspace_zone(context.connection, context.owner_id));
    const std::string_view workspace = stored ? std::string_view(*stored) : kDefaultCheckZone;
    if (workspace != zone) return fail(StoreError::user(changed_sentence));
    return {};
}

std::string weekdays_json(const std::vector<std::uint32_t>& weekdays) {
    return payload::write_text(weekdays);
}

StoreResult<void> apply_create(const ActionContext& context, const HabitCreate& create) {
    if (!is_identifier_text(create.id)) return fail(StoreError::user("无效习惯标识"));
    TRY(parse_calendar_date(create.start_date));
    const std::string_view name = trim_unicode_white_space(create.name);
    const bool texts_fit = !name.empty() && count_chars(create.name) <= kNameLimit &&
                           count_chars(create.trigger_context) <= kTextLimit &&
                           count_chars(create.normal_version) <= kTextLimit &&
                           count_chars(create.minimum_version) <= kTextLimit &&
                           count_chars(create.notes) <= kTextLimit;
    if (!texts_fit) return fail(StoreError::user("名称必填，内容超出长度限制"));
    const auto weekdays =
        TRY(validate_habit_rule(create.frequency, create.weekdays, create.weekly_target));
    Connection& connection = context.connection;
    if (create.project_id &&
        !TRY(query_flag(connection, kProjectExists, *create.project_id, context.owner_id))) {
        return fail(StoreError::user("关联项目不存在"));
    }
    TRY(run_statement(connection, kHabitInsert, create.id, context.owner_id, name,
                      create.start_date, create.trigger_context, create.normal_version,
                      create.minimum_version, create.notes, create.project_id,
                      context.command.occurred_at));
    const auto stored = TRY(stored_workspace_zone(connection, context.owner_id));
    const std::string_view zone = stored ? std::string_view(*stored) : kDefaultCreateZone;
    return run_statement(connection, kScheduleInsert, create.id, std::int64_t{0}, create.start_date,
                         create.frequency, weekdays_json(weekdays), create.weekly_target, false,
                         zone);
}

StoreResult<std::optional<HabitScheduleRow>> schedule_on_date(Connection& connection,
                                                              std::string_view owner_id,
                                                              std::string_view habit_id,
                                                              std::string_view day) {
    auto select = TRY(connection.prepare(kScheduleOnDate));
    select.bind_all(habit_id, owner_id, day, day);
    if (!TRY(select.step())) return std::optional<HabitScheduleRow>{};
    return std::optional<HabitScheduleRow>{TRY(decode_habit_schedule_row(select))};
}

StoreResult<std::optional<HabitCheckRow>> read_entry(Connection& connection,
                                                     std::string_view habit_id,
                                                     std::string_view day) {
    auto select = TRY(connection.prepare(kEntrySelect));
    select.bind_all(habit_id, day);
    if (!TRY(select.step())) return std::optional<HabitCheckRow>{};
    return std::optional<HabitCheckRow>{TRY(decode_habit_check_row(select))};
}

HabitEntryRecord entry_record(const HabitCheckRow& row) {
    return HabitEntryRecord{row.habit_id, row.local_date,  row.status,           row.note,
                            row.timezone, row.occurred_at, row.schedule_version, row.version};
}

// Records, changes or takes back one day's check-in, journalling the entry it replaces.
StoreResult<void> apply_entry(const ActionContext& context, const HabitEntry& entry) {
    const auto day = date::sys_days{TRY(parse_calendar_date(entry.date))};
    TRY(check_action_zone(context, entry.time_zone, "工作空间时区已变更，请刷新后记录"));
    const auto today = TRY(today_in_zone(entry.time_zone, context.command.occurred_at));
    if (day > today) return fail(StoreError::user("不能记录未来日期"));
    const bool status_known =
        !entry.status || *entry.status == "done" || *entry.status == "skipped";
    if (!status_known || count_chars(entry.note) > kTextLimit) {
        return fail(StoreError::user("无效记录状态或备注过长"));
    }
    Connection& connection = context.connection;
    const auto schedule = TRY(schedule_on_date(connection, context.owner_id, entry.id, entry.date));
    if (!schedule) return fail(StoreError::user("该日期没有有效习惯规则"));
    // Taking a check-in back skips the due test: a later pause or rule change must not keep an
    // earlier check-in from being undone.
    if (entry.status && !habit_due_on(*schedule, date::year_month_day{day})) {
        return fail(StoreError::user("该日期不适用此习惯"));
    }
    const auto existing = TRY(read_entry(connection, entry.id, entry.date));
    const bool versions_match =
        existing ? entry.expected_version == existing->version : !entry.expected_version;
    if (!versions_match) return fail(StoreError::state_conflict());
    if (!entry.status && (!existing || !existing->status)) {
        return fail(StoreError::user("没有可撤销的记录"));
    }
    TRY(run_statement(connection, kEntryUpsert, entry.id, entry.date, entry.status, entry.note,
                      entry.time_zone, context.command.occurred_at, schedule->version));
    EntryBefore before;
    if (existing) before.before = entry_record(*existing);
    const std::string before_id = context.command.operation_id + ":before";
    const std::string before_text = payload::write_text(before);
    return insert_event(connection, context.owner_id,
                        EventRow{.table = EventTable::habit_events,
                                 .id = before_id,
                                 .subject = entry.id,
                                 .occurred_at = context.command.occurred_at,
                                 .payload = before_text,
                                 .local_date = entry.date});
}

// A rule may start the day after today or on the next Monday after today.
StoreResult<bool> allowed_rule_start(date::sys_days today, date::sys_days from) {
    const auto next_day = TRY(add_calendar_days(today, 1));
    const auto next_monday = TRY(add_calendar_days(today, 7 - weekday_index(today)));
    return from == next_day || from == next_monday;
}

// Closes the latest schedule version at `effectiveFrom` and adds the next one.
StoreResult<void> apply_rule(const ActionContext& context, const HabitRule& rule) {
    if (!rule.confirmed) return fail(StoreError::user("请先检查规则预览并确认"));
    TRY(check_action_zone(context, rule.time_zone, "工作空间时区已变更，请刷新后调整"));
    const auto today = TRY(today_in_zone(rule.time_zone, context.command.occurred_at));
    const auto from = date::sys_days{TRY(parse_calendar_date(rule.effective_from))};
    if (!TRY(allowed_rule_start(today, from))) {
        return fail(StoreError::user("规则只能从次日或下周一生效"));
    }
    Connection& connection = context.connection;
    {
        auto version = TRY(connection.prepare(kHabitVersion));
        version.bind_all(rule.id, context.owner_id);
        if (!TRY(version.step()) || TRY(version.integer(0)) != rule.expected_version) {
            return fail(StoreError::state_conflict());
        }
    }
    auto latest_select = TRY(connection.prepare(kLatestSchedule));
    latest_select.bind_all(rule.id);
    TRY(latest_select.step_one());
    const auto latest = TRY(decode_habit_schedule_row(latest_select));
    latest_select.reset();
    if (latest.effective_from > calendar_date_text(today)) {
        return fail(StoreError::user("已有尚未生效的规则，请待其生效后再调整"));
    }
    const auto weekdays =
        TRY(validate_habit_rule(rule.frequency, rule.weekdays, rule.weekly_target));
    TRY(run_statement(connection, kScheduleClose, rule.effective_from, rule.id, latest.version));
    TRY(run_statement(connection, kScheduleInsert, rule.id, latest.version + 1, rule.effective_from,
                      rule.frequency, weekdays_json(weekdays), rule.weekly_target, rule.paused,
                      rule.time_zone));
    return run_statement(connection, kHabitBump, rule.id, context.owner_id);
}

// The habit an action concerns: the subject of its event rows.
std::string_view habit_of(const HabitAction& action) {
    return std::visit([](const auto& variant) -> std::string_view { return variant.id; },
                      static_cast<const HabitAction::variant_type&>(action));
}

std::optional<std::string_view> event_date_of(const HabitAction& action) {
    if (const auto* entry = std::get_if<HabitEntry>(&action)) return entry->date;
    return std::nullopt;
}

}  // namespace

StoreResult<void> run_habit_command(OpenDatabase& database, const HabitCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kKind,
                             .payload = text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::habit_events,
                                               .id = command.operation_id,
                                               .subject = habit_of(command.action),
                                               .occurred_at = command.occurred_at,
                                               .payload = text,
                                               .local_date = event_date_of(command.action)},
                             .immediate = true};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const ActionContext context{connection, owner_id, command};
            return std::visit(
                [&](const auto& action) -> StoreResult<void> {
                    using A = std::decay_t<decltype(action)>;
                    if constexpr (std::is_same_v<A, HabitCreate>) {
                        return apply_create(context, action);
                    } else if constexpr (std::is_same_v<A, HabitEntry>) {
                        return apply_entry(context, action);
                    } else {
                        return apply_rule(context, action);
                    }
                },
                static_cast<const HabitAction::variant_type&>(command.action));
        },
        no_answer);
}
