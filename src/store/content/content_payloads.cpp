#include "store/content/content_payloads.h"

const payload::RecordDesc& Link::record_desc() {
    using R = Link;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::target_type>("targetType"),
        payload::field<&R::target_id>("targetId"),
    };
    static const auto desc = payload::closed_record("Link", fields);
    return desc;
}

const payload::RecordDesc& NewProject::record_desc() {
    using R = NewProject;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::name>("name"),
    };
    static const auto desc = payload::closed_record("NewProject", fields);
    return desc;
}

const payload::RecordDesc& Output::record_desc() {
    using R = Output;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::kind>("kind"),
        payload::field<&R::title>("title"),
        payload::field<&R::body>("body"),
    };
    static const auto desc = payload::closed_record("Output", fields);
    return desc;
}

const payload::RecordDesc& ContentCapture::record_desc() {
    using R = ContentCapture;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::raw_text>("rawText"),
    };
    static const auto desc = payload::variant_body("ContentAction", "Capture", fields, true);
    return desc;
}

const payload::RecordDesc& ContentRecord::record_desc() {
    using R = ContentRecord;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::title>("title"),
        payload::field<&R::body>("body"),
        payload::field<&R::record_type>("recordType"),
        payload::field<&R::links>("links"),
    };
    static const auto desc = payload::variant_body("ContentAction", "Record", fields, true);
    return desc;
}

const payload::RecordDesc& ContentResolve::record_desc() {
    using R = ContentResolve;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::capture_id>("captureId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::outputs>("outputs"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::new_project>("newProject"),
    };
    static const auto desc = payload::variant_body("ContentAction", "Resolve", fields, true);
    return desc;
}

const payload::RecordDesc& ContentUndo::record_desc() {
    using R = ContentUndo;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::resolution_id>("resolutionId"),
        payload::field<&R::keep_outputs>("keepOutputs"),
    };
    static const auto desc = payload::variant_body("ContentAction", "Undo", fields, true);
    return desc;
}

const payload::RecordDesc& ContentContext::record_desc() {
    using R = ContentContext;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::definition_of_done>("definitionOfDone"),
        payload::field<&R::blocker_text>("blockerText"),
        payload::field<&R::review_date>("reviewDate"),
        payload::field<&R::next_action_task_id>("nextActionTaskId"),
        payload::field<&R::last_context>("lastContext"),
        payload::field<&R::restart_hint>("restartHint"),
        payload::field<&R::waiting_note>("waitingNote"),
    };
    static const auto desc = payload::variant_body("ContentAction", "Context", fields, true);
    return desc;
}

const payload::TaggedDesc& ContentAction::tagged_desc() {
    static const std::string_view tags[] = {"capture", "record", "resolve", "undo", "context"};
    static const auto desc = payload::tagged_action<ContentAction>("ContentAction", "type", tags);
    return desc;
}

const payload::RecordDesc& ContentCommand::record_desc() {
    using R = ContentCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("ContentCommand", fields);
    return desc;
}
