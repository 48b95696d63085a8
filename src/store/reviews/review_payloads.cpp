#include "store/reviews/review_payloads.h"

const payload::RecordDesc& ReviewSettings::record_desc() {
    using R = ReviewSettings;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::stale_days>("staleDays"),
        payload::field<&R::expected_version>("expectedVersion"),
    };
    static const auto desc = payload::variant_body("ReviewAction", "Settings", fields);
    return desc;
}

const payload::RecordDesc& ReviewSave::record_desc() {
    using R = ReviewSave;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::start>("start"),
        payload::field<&R::end>("end"),
        payload::field<&R::achievements>("achievements"),
        payload::field<&R::blockers>("blockers"),
        payload::field<&R::stop_pause>("stopPause"),
        payload::field<&R::next_focus>("nextFocus"),
        payload::field<&R::project_ids>("projectIds"),
    };
    static const auto desc = payload::variant_body("ReviewAction", "Save", fields);
    return desc;
}

const payload::TaggedDesc& ReviewAction::tagged_desc() {
    static const std::string_view tags[] = {"settings", "save"};
    static const auto desc = payload::tagged_action<ReviewAction>("ReviewAction", "type", tags);
    return desc;
}

const payload::RecordDesc& ReviewCommand::record_desc() {
    using R = ReviewCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::occurred_at>("occurredAt"),
        payload::field<&R::action>("action"),
    };
    static const auto desc = payload::closed_record("ReviewCommand", fields);
    return desc;
}
