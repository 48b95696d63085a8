#include "store/productivity/productivity_payloads.h"

const payload::RecordDesc& ProductivityRollover::record_desc() {
    using R = ProductivityRollover;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::date>("date"),
        payload::field<&R::time_zone>("timeZone"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Rollover", fields);
    return desc;
}

const payload::RecordDesc& ProductivityZone::record_desc() {
    using R = ProductivityZone;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::time_zone>("timeZone"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::expected_templates>("expectedTemplates"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Zone", fields);
    return desc;
}

const payload::RecordDesc& ProductivityTask::record_desc() {
    using R = ProductivityTask;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::title>("title"),
        payload::field<&R::notes>("notes"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::plan>("plan"),
        payload::field<&R::deadline>("deadline"),
        payload::field<&R::follow_up>("followUp"),
        payload::field<&R::priority>("priority"),
        payload::field<&R::waiting_for>("waitingFor"),
        payload::field<&R::waiting_note>("waitingNote"),
        payload::field<&R::labels>("labels"),
        payload::field<&R::arrange_on_create>("arrangeOnCreate", payload::defaulted_omitted),
        payload::field<&R::parent_id>("parentId", payload::defaulted_omitted),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Task", fields);
    return desc;
}

const payload::RecordDesc& ProductivityLabel::record_desc() {
    using R = ProductivityLabel;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::name>("name"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Label", fields);
    return desc;
}

const payload::RecordDesc& ProductivityDay::record_desc() {
    using R = ProductivityDay;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::date>("date"),
        payload::field<&R::outcome>("outcome"),
        payload::field<&R::closing>("closing"),
        payload::field<&R::focus_ids>("focusIds"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Day", fields);
    return desc;
}

const payload::RecordDesc& ProductivityStatus::record_desc() {
    using R = ProductivityStatus;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::status>("status"),
        payload::field<&R::confirm_related>("confirmRelated"),
        payload::field<&R::expected_tasks>("expectedTasks"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Status", fields);
    return desc;
}

const payload::RecordDesc& ProductivityUndoStatus::record_desc() {
    using R = ProductivityUndoStatus;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::original_operation_id>("originalOperationId"),
        payload::field<&R::expected_tasks>("expectedTasks"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "UndoStatus", fields);
    return desc;
}

const payload::RecordDesc& ProductivitySection::record_desc() {
    using R = ProductivitySection;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::name>("name"),
        payload::field<&R::rank>("rank"),
        payload::field<&R::delete_>("delete"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Section", fields);
    return desc;
}

const payload::RecordDesc& ProductivityMove::record_desc() {
    using R = ProductivityMove;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::parent_id>("parentId"),
        payload::field<&R::section_id>("sectionId"),
        payload::field<&R::confirm_count>("confirmCount"),
        payload::field<&R::expected_tasks>("expectedTasks"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Move", fields);
    return desc;
}

const payload::RecordDesc& ProductivityReorder::record_desc() {
    using R = ProductivityReorder;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::parent_id>("parentId"),
        payload::field<&R::ordered_ids>("orderedIds"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Reorder", fields);
    return desc;
}

const payload::RecordDesc& ProductivityProject::record_desc() {
    using R = ProductivityProject;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::status>("status"),
        payload::field<&R::archive>("archive"),
        payload::field<&R::focused>("focused"),
        payload::field<&R::cancel_remaining>("cancelRemaining"),
        payload::field<&R::expected_plan_version>("expectedPlanVersion"),
    };
    static const auto desc = payload::variant_body("ProductivityAction", "Project", fields);
    return desc;
}

const payload::TaggedDesc& ProductivityAction::tagged_desc() {
    static const std::string_view tags[] = {"rollover", "zone",    "task",       "label",
                                            "day",      "status",  "undoStatus", "section",
                                            "move",     "reorder", "project"};
    static const auto desc =
        payload::tagged_action<ProductivityAction>("ProductivityAction", "type", tags);
    return desc;
}

const payload::RecordDesc& ProductivityCommand::record_desc() {
    using R = ProductivityCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("ProductivityCommand", fields);
    return desc;
}
