#include "store/recurrence/recurrence_snapshot.h"

#include <variant>

#include "store/database.h"
#include "store/open_database.h"
#include "store/recurrence/recurrence_model.h"
#include "time/instant.h"
#include "time/time_zones.h"

using payload::field;

const payload::RecordDesc& RecurrenceFutureTask::record_desc() {
    using R = RecurrenceFutureTask;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::version>("version"),
        field<&R::occurrence_key>("occurrenceKey"),
        field<&R::title>("title"),
        field<&R::exception>("exception"),
        field<&R::status>("status"),
    };
    static const auto desc = payload::closed_record("RecurrenceFutureTask", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceSnapshotEntry::record_desc() {
    using R = RecurrenceSnapshotEntry;
    static const payload::FieldDesc fields[] = {
        field<&R::template_object>("template"), field<&R::rules>("rules"),
        field<&R::future_tasks>("futureTasks"), field<&R::through>("through"),
        field<&R::remaining>("remaining"),
    };
    static const auto desc = payload::closed_record("RecurrenceSnapshotEntry", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceSnapshot::record_desc() {
    using R = RecurrenceSnapshot;
    static const payload::FieldDesc fields[] = {field<&R::templates>("templates")};
    static const auto desc = payload::closed_record("RecurrenceSnapshot", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceEditEffect::record_desc() {
    using R = RecurrenceEditEffect;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::occurrence_key>("occurrenceKey"),
        field<&R::title>("title"),
        field<&R::effect>("effect"),
        field<&R::next_status>("nextStatus"),
    };
    static const auto desc = payload::closed_record("RecurrenceEditEffect", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceEditPreview::record_desc() {
    using R = RecurrenceEditPreview;
    static const payload::FieldDesc fields[] = {field<&R::effects>("effects")};
    static const auto desc = payload::closed_record("RecurrenceEditPreview", fields);
    return desc;
}

namespace {

constexpr int kLookAheadDays = 30;

// Templates of deleted projects are left out; stopped ones stay.
constexpr std::string_view kListedTemplates =
    "SELECT r.* FROM recurrence_templates r LEFT JOIN projects p ON p.id=r.project_id "
    "WHERE r.owner_id=? AND r.deleted_at IS NULL AND (r.project_id IS NULL OR p.deleted_at IS "
    "NULL) ORDER BY r.start_date,r.id";

StoreResult<std::vector<RecurrenceTemplate>> read_listed_templates(Connection& connection,
                                                                   std::string_view owner_id) {
    auto select = TRY(connection.prepare(kListedTemplates));
    select.bind_all(owner_id);
    std::vector<RecurrenceTemplate> templates;
    while (TRY(select.step())) templates.push_back(TRY(decode_recurrence_template_row(select)));
    return templates;
}

StoreResult<RecurrenceSnapshotEntry> snapshot_entry(Connection& connection,
                                                    std::string_view owner_id,
                                                    const RecurrenceTemplate& template_row,
                                                    std::chrono::sys_seconds now) {
    const auto history = TRY(read_rule_history(connection, template_row.id));
    if (!is_time_zone_name(template_row.time_zone)) {
        return fail(StoreError::technical("Invalid time zone"));
    }
    const CalendarDay today = TRY(parse_date_text(local_date_in_zone(template_row.time_zone, now)));
    const CalendarDay through = TRY(add_days(today, kLookAheadDays));
    RecurrenceSnapshotEntry entry;
    entry.through = date_text(through);
    if (template_row.enabled) {
        entry.remaining = TRY(count_recurrence_dates(template_row, history, through));
    }
    entry.template_object = recurrence_template_json(template_row);
    apply_extended_interval(entry.template_object, template_row.interval_days_extended);
    for (const RecurrenceRule& rule : history) {
        payload::Json object = recurrence_rule_json(rule);
        apply_extended_interval(object, rule.interval_days_extended);
        entry.rules.push_back(std::move(object));
    }
    for (auto& task : TRY(read_occurrence_tasks(connection, owner_id, template_row.id))) {
        entry.future_tasks.push_back(
            RecurrenceFutureTask{std::move(task.id), task.version, std::move(task.occurrence_key),
                                 std::move(task.title), task.exception, std::move(task.status)});
    }
    return entry;
}

std::string_view effect_of(const std::optional<std::string>& status, std::string_view current) {
    if (status) return *status == "cancelled" ? "cancel" : "update";
    return current == "completed" ? "preserveHistory" : "preserveOverride";
}

}  // namespace

StoreResult<RecurrenceSnapshot> read_recurrence_snapshot(OpenDatabase& database,
                                                         std::chrono::sys_seconds now) {
    const std::string_view owner_id = database.owner_id;
    // One read transaction: every template is read from the same state of the database.
    return in_transaction(
        *database.pool, [&](Connection& connection) -> StoreResult<RecurrenceSnapshot> {
            RecurrenceSnapshot snapshot;
            for (const auto& template_row : TRY(read_listed_templates(connection, owner_id))) {
                snapshot.templates.push_back(
                    TRY(snapshot_entry(connection, owner_id, template_row, now)));
            }
            return snapshot;
        });
}

StoreResult<RecurrenceEditPreview> preview_recurrence_edit(OpenDatabase& database,
                                                           const RecurrenceAction& action,
                                                           std::chrono::sys_seconds now) {
    const auto* edit = std::get_if<RecurrenceEdit>(&action);
    if (!edit) return fail(StoreError::user("只能预览规则修改"));
    const std::string_view owner_id = database.owner_id;
    return with_connection(
        *database.pool, [&](Connection& connection) -> StoreResult<RecurrenceEditPreview> {
            const auto template_row = TRY(read_live_template(connection, owner_id, edit->id));
            TRY(validate_recurrence_rule(template_row, *edit, utc_text(UtcInstant{now})));
            const auto tasks = TRY(read_occurrence_tasks(connection, owner_id, template_row.id));
            TRY(check_expected_versions(tasks, edit->expected_tasks));
            const RecurrenceTemplate rule = edited_rule(template_row, *edit);
            RecurrenceEditPreview preview;
            for (const OccurrenceTask& task : tasks) {
                if (task.occurrence_key < edit->effective_date) continue;
                auto status = TRY(occurrence_status(rule, task.occurrence_key, task.exception,
                                                    task.status, edit->overwrite_overrides));
                const std::string_view effect = effect_of(status, task.status);
                preview.effects.push_back(RecurrenceEditEffect{task.id, task.occurrence_key,
                                                               task.title, std::string(effect),
                                                               std::move(status)});
            }
            return preview;
        });
}
