#include "store/habits/habit_payloads.h"

const payload::RecordDesc& HabitCreate::record_desc() {
    using R = HabitCreate;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::name>("name"),
        payload::field<&R::start_date>("startDate"),
        payload::field<&R::frequency>("frequency"),
        payload::field<&R::weekdays>("weekdays"),
        payload::field<&R::weekly_target>("weeklyTarget"),
        payload::field<&R::trigger_context>("triggerContext"),
        payload::field<&R::normal_version>("normalVersion"),
        payload::field<&R::minimum_version>("minimumVersion"),
        payload::field<&R::notes>("notes"),
        payload::field<&R::project_id>("projectId"),
    };
    static const auto desc = payload::variant_body("HabitAction", "Create", fields);
    return desc;
}

const payload::RecordDesc& HabitRule::record_desc() {
    using R = HabitRule;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::effective_from>("effectiveFrom"),
        payload::field<&R::time_zone>("timeZone"),
        payload::field<&R::frequency>("frequency"),
        payload::field<&R::weekdays>("weekdays"),
        payload::field<&R::weekly_target>("weeklyTarget"),
        payload::field<&R::paused>("paused"),
        payload::field<&R::confirmed>("confirmed"),
    };
    static const auto desc = payload::variant_body("HabitAction", "Rule", fields);
    return desc;
}

const payload::RecordDesc& HabitEntry::record_desc() {
    using R = HabitEntry;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::date>("date"),
        payload::field<&R::status>("status"),
        payload::field<&R::note>("note"),
        payload::field<&R::time_zone>("timeZone"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("HabitAction", "Entry", fields);
    return desc;
}

const payload::TaggedDesc& HabitAction::tagged_desc() {
    static const std::string_view tags[] = {"create", "rule", "entry"};
    static const auto desc = payload::tagged_action<HabitAction>("HabitAction", "type", tags);
    return desc;
}

const payload::RecordDesc& HabitCommand::record_desc() {
    using R = HabitCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("HabitCommand", fields);
    return desc;
}

using payload::field;

const payload::RecordDesc& HabitRuleRecord::record_desc() {
    using R = HabitRuleRecord;
    static const payload::FieldDesc fields[] = {
        field<&R::habit_id>("habitId"),
        field<&R::version>("version"),
        field<&R::effective_from>("effectiveFrom"),
        field<&R::effective_until>("effectiveUntil"),
        field<&R::frequency>("frequency"),
        field<&R::weekdays>("weekdays"),
        field<&R::weekly_target>("weeklyTarget"),
        field<&R::paused>("paused"),
        field<&R::interval_days>("intervalDays"),
        field<&R::time_zone>("timeZone"),
    };
    static const auto desc = payload::closed_record("HabitRuleRecord", fields);
    return desc;
}

const payload::RecordDesc& HabitEntryRecord::record_desc() {
    using R = HabitEntryRecord;
    static const payload::FieldDesc fields[] = {
        field<&R::habit_id>("habitId"),
        field<&R::local_date>("localDate"),
        field<&R::status>("status"),
        field<&R::note>("note"),
        field<&R::timezone>("timezone"),
        field<&R::occurred_at>("occurredAt"),
        field<&R::schedule_version>("scheduleVersion"),
        field<&R::version>("version"),
    };
    static const auto desc = payload::closed_record("HabitEntryRecord", fields);
    return desc;
}

const payload::RecordDesc& payload::RecordTraits<HabitRecord>::desc() {
    using R = HabitRecord;
    static const payload::FieldDesc fields[] = {
        field<&R::id>("id"),
        field<&R::name>("name"),
        field<&R::start_date>("startDate"),
        field<&R::trigger_context>("triggerContext"),
        field<&R::normal_version>("normalVersion"),
        field<&R::minimum_version>("minimumVersion"),
        field<&R::notes>("notes"),
        field<&R::project_id>("projectId"),
        field<&R::version>("version"),
        field<&R::created_at>("createdAt"),
    };
    static const auto desc = payload::closed_record("HabitRecord", fields);
    return desc;
}
