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
