#include "store/cultivation/cultivation_payloads.h"

const payload::RecordDesc& CultivationCommand::record_desc() {
    using R = CultivationCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::expected_version>("expectedVersion"),
        payload::field<&R::action>("action"),
        payload::field<&R::milestone>("milestone", payload::defaulted),
        payload::field<&R::reward>("reward", payload::defaulted),
        payload::field<&R::target>("target"),
        payload::field<&R::achievement_id>("achievementId"),
        payload::field<&R::task_ids>("taskIds", payload::defaulted_omitted_when_empty),
        payload::field<&R::reward_id>("rewardId", payload::defaulted_omitted),
        payload::field<&R::source_application_id>("sourceApplicationId",
                                                  payload::defaulted_omitted),
    };
    static const auto desc = payload::closed_record("CultivationCommand", fields);
    return desc;
}
