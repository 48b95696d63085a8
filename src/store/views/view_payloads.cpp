#include "store/views/view_payloads.h"

const payload::RecordDesc& ViewCondition::record_desc() {
    using R = ViewCondition;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::field>("field"),
        payload::field<&R::op>("op"),
        payload::field<&R::value>("value"),
    };
    static const auto desc = payload::closed_record("ViewCondition", fields);
    return desc;
}

const payload::RecordDesc& ViewQuery::record_desc() {
    using R = ViewQuery;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::text>("text"),
        payload::field<&R::entity_type>("entityType"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::status>("status"),
        payload::field<&R::include_archived>("includeArchived"),
        payload::field<&R::groups>("groups"),
        payload::field<&R::sort>("sort"),
        payload::field<&R::group_by>("groupBy"),
        payload::field<&R::mobile_filter>("mobileFilter", payload::defaulted_omitted),
    };
    static const auto desc = payload::closed_record("ViewQuery", fields);
    return desc;
}

const payload::RecordDesc& ViewSave::record_desc() {
    using R = ViewSave;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::name>("name"),
        payload::field<&R::query>("query"),
        payload::field<&R::followed>("followed"),
    };
    static const auto desc = payload::variant_body("ViewAction", "Save", fields);
    return desc;
}

const payload::RecordDesc& ViewDelete::record_desc() {
    using R = ViewDelete;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("ViewAction", "Delete", fields);
    return desc;
}

const payload::TaggedDesc& ViewAction::tagged_desc() {
    static const std::string_view tags[] = {"save", "delete"};
    static const auto desc = payload::tagged_action<ViewAction>("ViewAction", "type", tags);
    return desc;
}

const payload::RecordDesc& ViewCommand::record_desc() {
    using R = ViewCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("ViewCommand", fields);
    return desc;
}
