#include "store/recurrence/recurrence_payloads.h"

using payload::field;

const payload::RecordDesc& RecurrenceEdit::record_desc() {
    using R = RecurrenceEdit;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::expected_version>("expectedVersion"),
        field<&R::effective_date>("effectiveDate"),
        field<&R::title>("title"),
        field<&R::interval_days>("intervalDays"),
        field<&R::weekdays>("weekdays"),
        field<&R::time_zone>("timeZone"),
        field<&R::expected_tasks>("expectedTasks"),
        field<&R::overwrite_overrides>("overwriteOverrides"),
    };
    static const auto desc = payload::variant_body("RecurrenceAction", "Edit", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceCreate::record_desc() {
    using R = RecurrenceCreate;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::title>("title"),
        field<&R::project_id>("projectId"),
        field<&R::start_date>("startDate"),
        field<&R::interval_days>("intervalDays"),
        field<&R::weekdays>("weekdays"),
    };
    static const auto desc = payload::variant_body("RecurrenceAction", "Create", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceExpand::record_desc() {
    using R = RecurrenceExpand;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::through>("through"),
        field<&R::batch_size>("batchSize"),
    };
    static const auto desc = payload::variant_body("RecurrenceAction", "Expand", fields);
    return desc;
}

const payload::RecordDesc& RecurrenceStop::record_desc() {
    using R = RecurrenceStop;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("RecurrenceAction", "Stop", fields);
    return desc;
}

const payload::TaggedDesc& RecurrenceAction::tagged_desc() {
    static const std::string_view tags[] = {"edit", "create", "expand", "stop"};
    static const auto desc =
        payload::tagged_action<RecurrenceAction>("RecurrenceAction", "type", tags);
    return desc;
}

const payload::RecordDesc& RecurrenceCommand::record_desc() {
    using R = RecurrenceCommand;
    static const payload::FieldDesc fields[] = {
        field<&R::operation_id>("operationId"),
        field<&R::occurred_at>("occurredAt"),
        field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("RecurrenceCommand", fields);
    return desc;
}

namespace {

payload::Json optional_text(const std::optional<std::string>& text) {
    return text ? payload::Json(*text) : payload::Json();
}

}  // namespace

payload::Json recurrence_template_json(const RecurrenceTemplateRow& row) {
    payload::Json record = payload::Json::object();
    record["id"] = row.id;
    record["title"] = row.title;
    record["projectId"] = optional_text(row.project_id);
    record["startDate"] = row.start_date;
    record["timeZone"] = row.time_zone;
    record["intervalDays"] = row.interval_days;
    record["weekdays"] = row.weekdays;
    record["enabled"] = row.enabled;
    record["expandedThrough"] = optional_text(row.expanded_through);
    record["version"] = row.version;
    return record;
}

payload::Json recurrence_rule_json(const RecurrenceRuleRow& row) {
    payload::Json record = payload::Json::object();
    record["effectiveDate"] = row.effective_date;
    record["title"] = row.title;
    record["intervalDays"] = row.interval_days;
    record["active"] = row.active;
    record["weekdays"] = row.weekdays;
    record["timeZone"] = row.time_zone;
    record["anchorDate"] = row.anchor_date;
    return record;
}

void apply_extended_interval(payload::Json& record, std::optional<std::int64_t> extended) {
    if (extended) record["intervalDays"] = *extended;
}
