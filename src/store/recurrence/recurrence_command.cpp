/*
 * Creates, expands, stops and edits recurring-task templates, all through one journaled entry
 * point that picks the handler from the action's type. A template carries its zone and a mark of
 * how far it has been expanded; dated rules beside it say what applies from which day. Creating
 * writes the template and its first rule, expanding turns rule dates into task rows and moves the
 * mark forward, and editing replaces the rules from a date on, rewrites existing occurrences and
 * may move the mark back. Except for stopping, the handlers check before they write.
 */
#include "store/recurrence/recurrence_command.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <variant>

#include "payload/payload.h"
#include "payload/time_value.h"
#include "store/database.h"
#include "store/open_database.h"
#include "store/operation_journal.h"
#include "store/recurrence/recurrence_model.h"
#include "store/text_chars.h"
#include "store/validation.h"
#include "time/instant.h"
#include "time/time_zones.h"

namespace {

// The recurrence command shares the content command's outbox kind; its journal rows are its own.
constexpr std::string_view kOutboxKind = "content";
constexpr std::string_view kJournalKind = "recurrence";
constexpr std::size_t kTitleLimit = 500;
constexpr std::int64_t kLongestInterval = 3650;
// interval_days stores at most this, and interval_days_extended the full value: 1000 is kept as
// 366 and 1000, 30 as 30 in both.
constexpr std::int64_t kCappedInterval = 366;
constexpr int kLookAheadDays = 30;

constexpr std::string_view kOpenProject =
    "SELECT count(*) FROM projects WHERE id=? AND owner_id=? AND deleted_at IS NULL AND "
    "status NOT IN('completed','archived') AND canceled=0 AND archived_at IS NULL";
constexpr std::string_view kWorkspaceZone =
    "SELECT time_zone FROM workspace_settings WHERE owner_id=?";
constexpr std::string_view kTemplateInsert =
    "INSERT INTO recurrence_templates(id,owner_id,title,project_id,start_date,time_zone,"
    "interval_days,weekdays,interval_days_extended) VALUES(?,?,?,?,?,?,?,?,?)";
// Copies the template just written, so it has to run after that insert; the start date becomes
// both effective date and anchor.
constexpr std::string_view kFirstRuleInsert =
    "INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,weekdays,"
    "time_zone,anchor_date,interval_days_extended) SELECT id,start_date,title,interval_days,"
    "weekdays,time_zone,start_date,interval_days_extended FROM recurrence_templates WHERE id=?";
// The conflict target repeats the condition of a partial unique index, as SQLite requires for such
// an index. It makes expansion repeatable: a pair of template and date already present adds no row
// and raises no error.
constexpr std::string_view kOccurrenceInsert =
    "INSERT INTO tasks(id,owner_id,title,project_id,source,created_at,plan_value,"
    "recurrence_template_id,occurrence_key) VALUES(?,?,?,?,'temporary',?,?,?,?) "
    "ON CONFLICT(recurrence_template_id,occurrence_key) WHERE recurrence_template_id IS NOT NULL "
    "DO NOTHING";
constexpr std::string_view kMarkUpdate =
    "UPDATE recurrence_templates SET expanded_through=?,version=version+1 WHERE id=?";
constexpr std::string_view kStop =
    "UPDATE recurrence_templates SET enabled=0,version=version+1 WHERE id=? AND owner_id=? AND "
    "version=?";
constexpr std::string_view kRulesFromDelete =
    "DELETE FROM recurrence_rules WHERE template_id=? AND effective_date>=?";
constexpr std::string_view kRuleInsert =
    "INSERT INTO recurrence_rules(template_id,effective_date,title,interval_days,weekdays,"
    "time_zone,anchor_date,interval_days_extended,active) VALUES(?,?,?,?,?,?,?,?,1)";
constexpr std::string_view kOccurrenceRewrite =
    "UPDATE tasks SET title=?,plan_value=?,status=?,version=version+1 WHERE id=? AND owner_id=?";
// The rewrite above departs from the template in the trigger's eyes; it is the template's own.
constexpr std::string_view kOverrideClear =
    "UPDATE tasks SET is_occurrence_override=0 WHERE id=? AND owner_id=?";
// A NULL mark fails the comparison and stays NULL. For an edit effective on the 10th, a mark on
// the 20th goes back to the 9th, while one on the 5th stays.
constexpr std::string_view kEditMark =
    "UPDATE recurrence_templates SET version=version+1,expanded_through=CASE WHEN "
    "expanded_through>=? THEN ? ELSE expanded_through END WHERE id=?";

struct ActionContext {
    Connection& connection;
    std::string_view owner_id;
    const RecurrenceCommand& command;
};

std::string date_plan_value(std::string_view date) {
    return time_value_task_column(TimeValue{TimeDate{std::string(date)}});
}

StoreResult<bool> project_is_open(Connection& connection, std::string_view project_id,
                                  std::string_view owner_id) {
    auto count = TRY(connection.prepare(kOpenProject));
    count.bind_all(project_id, owner_id);
    TRY(count.step_one());
    return TRY(count.integer(0)) == 1;
}

// Everything is checked before the first insert. The zone is read from the workspace settings, not
// from the command, and without a settings row no template can be made.
StoreResult<void> apply_create(const ActionContext& context, const RecurrenceCreate& create) {
    if (!is_identifier_text(create.id)) return fail(StoreError::user("无效模板 ID"));
    const CalendarDay start = TRY(parse_date_text(create.start_date));
    const int start_year = int(std::chrono::year_month_day{start}.year());
    const std::string_view title = trim_unicode_white_space(create.title);
    // Days run from 1 to 7; an empty list passes, since all_of holds for no elements.
    const bool weekdays_valid = std::all_of(create.weekdays.begin(), create.weekdays.end(),
                                            [](std::uint32_t day) { return day >= 1 && day <= 7; });
    const bool valid = start_year >= 1900 && start_year <= 2200 && !title.empty() &&
                       count_chars(create.title) <= kTitleLimit && create.interval_days >= 1 &&
                       create.interval_days <= kLongestInterval && weekdays_valid;
    if (!valid) return fail(StoreError::user("请填写有效标题、1900–2200日期、间隔或星期"));
    Connection& connection = context.connection;
    if (create.project_id &&
        !TRY(project_is_open(connection, *create.project_id, context.owner_id))) {
        return fail(StoreError::user("项目不可用，请重开项目或选择独立任务"));
    }
    auto zone_select = TRY(connection.prepare(kWorkspaceZone));
    zone_select.bind_all(context.owner_id);
    if (!TRY(zone_select.step())) return fail(StoreError::user("请先在时间设置确认工作空间时区"));
    const std::string zone = TRY(zone_select.text(0));
    // `zone` is a string of its own, so the statement can be reset before the inserts use the
    // value.
    zone_select.reset();
    TRY(run_statement(connection, kTemplateInsert, create.id, context.owner_id, title,
                      create.project_id, create.start_date, zone,
                      std::min(create.interval_days, kCappedInterval),
                      weekdays_text(create.weekdays), create.interval_days));
    return run_statement(connection, kFirstRuleInsert, create.id);
}

// Today of the operation in the template's zone, plus the look-ahead.
StoreResult<CalendarDay> expansion_limit(const RecurrenceTemplate& template_row,
                                         std::string_view occurred_at) {
    // Checks that the instant can be read and the zone name is known before converting. An
    // operation at 20:00 UTC on the 1st falls on the 2nd in Asia/Shanghai, so the limit there is
    // 30 days after the 2nd.
    const auto instant = parse_instant(occurred_at);
    if (!instant) return fail(StoreError::technical(std::string(kUnreadableInstant)));
    if (!is_time_zone_name(template_row.time_zone)) {
        return fail(StoreError::technical("Invalid time zone"));
    }
    const CalendarDay today =
        TRY(parse_date_text(local_date_in_zone(template_row.time_zone, instant->seconds)));
    return add_days(today, kLookAheadDays);
}

// Creates at most one batch of occurrences up to `through` and records how far it got, so a long
// range takes several commands.
StoreResult<void> apply_expand(const ActionContext& context, const RecurrenceExpand& expand) {
    if (expand.batch_size < 1 || expand.batch_size > 500) {
        return fail(StoreError::user("每批需为1–500项"));
    }
    const RecurrenceTemplate template_row =
        TRY(read_live_template(context.connection, context.owner_id, expand.id));
    if (!template_row.enabled) return fail(StoreError::user("模板已停止"));
    const CalendarDay through = TRY(parse_date_text(expand.through));
    const CalendarDay limit = TRY(expansion_limit(template_row, context.command.occurred_at));
    if (through > limit) return fail(StoreError::user("仅展开到未来30天"));
    Connection& connection = context.connection;
    if (template_row.project_id &&
        !TRY(project_is_open(connection, *template_row.project_id, context.owner_id))) {
        return fail(StoreError::user("项目已停止，请处理模板"));
    }
    const auto history = TRY(read_rule_history(connection, template_row.id));
    const auto dates = TRY(expand_recurrence_dates(template_row, history, through));
    const std::size_t count = std::min<std::size_t>(expand.batch_size, dates.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string date = date_text(dates[i]);
        // The rule is looked up per date, because a batch can span a change of rule; the project
        // comes from the template in all cases.
        const RecurrenceTemplate rule = rule_in_force(template_row, history, dates[i]);
        // A date whose occurrence exists, even in the trash, is skipped by the conflict clause.
        TRY(run_statement(connection, kOccurrenceInsert, occurrence_task_id(template_row.id, date),
                          context.owner_id, rule.title, template_row.project_id,
                          context.command.occurred_at, date_plan_value(date), template_row.id,
                          date));
    }
    // When dates are left over, the mark is the last one handled: with 25 dates and a batch of 10
    // it is the tenth. Otherwise the whole range is done and the mark is `through`, even with no
    // dates. A batch size of at least 1 keeps `count - 1` in range.
    const std::string mark = dates.size() > count ? date_text(dates[count - 1]) : expand.through;
    // Compares texts, which relies on year-month-day form sorting by date. The mark only moves
    // forward here, and without a move the template's version stays as it is.
    if (!template_row.expanded_through || *template_row.expanded_through < mark) {
        TRY(run_statement(connection, kMarkUpdate, mark, template_row.id));
    }
    return {};
}

// An unknown id, another owner and a stale version all match no row and end as the same conflict.
StoreResult<void> apply_stop(const ActionContext& context, const RecurrenceStop& stop) {
    TRY(run_statement(context.connection, kStop, stop.id, context.owner_id, stop.expected_version));
    // sqlite3_changes reports the latest completed write on this connection, so no other write may
    // come between the update and this line.
    if (sqlite3_changes(context.connection.raw()) != 1) return fail(StoreError::state_conflict());
    return {};
}

// Replaces the rules from the effective date on, then brings the existing occurrences into line.
// The expected task versions are checked before the first write, so a stale view of the tasks
// changes nothing.
StoreResult<void> apply_edit(const ActionContext& context, const RecurrenceEdit& edit) {
    const RecurrenceTemplate template_row =
        TRY(read_live_template(context.connection, context.owner_id, edit.id));
    TRY(validate_recurrence_rule(template_row, edit, context.command.occurred_at));
    Connection& connection = context.connection;
    const auto tasks = TRY(read_occurrence_tasks(connection, context.owner_id, template_row.id));
    TRY(check_expected_versions(tasks, edit.expected_tasks));
    // Clears rules dated on or after the effective date so that the new one governs from there on;
    // earlier rules stay.
    TRY(run_statement(connection, kRulesFromDelete, template_row.id, edit.effective_date));
    const RecurrenceTemplate rule = edited_rule(template_row, edit);
    // The new rule is anchored at its own effective date, as the first rule is at the start date.
    TRY(run_statement(connection, kRuleInsert, template_row.id, edit.effective_date, rule.title,
                      std::min(edit.interval_days, kCappedInterval), rule.weekdays, edit.time_zone,
                      edit.effective_date, edit.interval_days));
    for (const OccurrenceTask& task : tasks) {
        // An empty status means the occurrence is left alone; its date, its exception flag and the
        // overwrite choice all go into that decision.
        const auto status = TRY(occurrence_status(rule, task.occurrence_key, task.exception,
                                                  task.status, edit.overwrite_overrides));
        if (!status) continue;
        // A re-planned occurrence returns to its own date.
        TRY(run_statement(connection, kOccurrenceRewrite, rule.title,
                          date_plan_value(task.occurrence_key), *status, task.id,
                          context.owner_id));
        // Has to follow the rewrite, which would otherwise set the flag again.
        TRY(run_statement(connection, kOverrideClear, task.id, context.owner_id));
    }
    // When expansion had looked at the effective date or later, its mark goes back to the day
    // before, so the next expansion applies the new rule from the effective date.
    const CalendarDay effective = TRY(parse_date_text(edit.effective_date));
    const std::string day_before = date_text(TRY(add_days(effective, -1)));
    return run_statement(connection, kEditMark, edit.effective_date, day_before, template_row.id);
}

// Compiles only while all action types have an `id` member. The view points into the action, so
// the command must stay alive while it is used.
std::string_view template_of(const RecurrenceAction& action) {
    return std::visit([](const auto& variant) -> std::string_view { return variant.id; },
                      static_cast<const RecurrenceAction::variant_type&>(action));
}

}  // namespace

// Runs whichever action the command holds. One text of the command serves both the journal entry
// and its event, and the event reuses the operation id.
StoreResult<void> expand_recurrence_templates(OpenDatabase& database,
                                              const RecurrenceCommand& command) {
    TRY(validate_operation_stamp(command.operation_id, command.occurred_at));
    const std::string text = payload::write_text(command);
    const std::string_view owner_id = database.owner_id;
    const JournalEntry entry{.operation_id = command.operation_id,
                             .kind = kOutboxKind,
                             .payload = text,
                             .created_at = command.occurred_at,
                             .event = EventRow{.table = EventTable::content_events,
                                               .id = command.operation_id,
                                               .kind = kJournalKind,
                                               .subject = template_of(command.action),
                                               .occurred_at = command.occurred_at,
                                               .payload = text},
                             .immediate = true};
    return run_journaled(
        database, entry,
        [&](Connection& connection) -> StoreResult<void> {
            const ActionContext context{connection, owner_id, command};
            // The last branch takes the edit and whatever type is left, so a new action type needs
            // a branch of its own before it.
            return std::visit(
                [&](const auto& action) -> StoreResult<void> {
                    using A = std::decay_t<decltype(action)>;
                    if constexpr (std::is_same_v<A, RecurrenceCreate>) {
                        return apply_create(context, action);
                    } else if constexpr (std::is_same_v<A, RecurrenceExpand>) {
                        return apply_expand(context, action);
                    } else if constexpr (std::is_same_v<A, RecurrenceStop>) {
                        return apply_stop(context, action);
                    } else {
                        return apply_edit(context, action);
                    }
                },
                static_cast<const RecurrenceAction::variant_type&>(command.action));
        },
        no_answer);
}
