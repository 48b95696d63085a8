#include "store/ai/ai_payloads.h"

const payload::RecordDesc& AiSource::record_desc() {
    using R = AiSource;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::version>("version"),
        payload::field<&R::raw_text>("rawText"),
    };
    static const auto desc = payload::closed_record("AiSource", fields);
    return desc;
}

const payload::RecordDesc& AiProject::record_desc() {
    using R = AiProject;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::version>("version"),
        payload::field<&R::plan_version>("planVersion"),
    };
    static const auto desc = payload::closed_record("AiProject", fields);
    return desc;
}

const payload::RecordDesc& AiNewProject::record_desc() {
    using R = AiNewProject;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::name>("name"),
        payload::field<&R::outcome>("outcome"),
    };
    static const auto desc = payload::closed_record("AiNewProject", fields);
    return desc;
}

const payload::RecordDesc& AiBasis::record_desc() {
    using R = AiBasis;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::version>("version"),
    };
    static const auto desc = payload::closed_record("AiBasis", fields);
    return desc;
}

const payload::RecordDesc& AiRecoveryBasis::record_desc() {
    using R = AiRecoveryBasis;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::version>("version"),
        payload::field<&R::records>("records"),
    };
    static const auto desc = payload::closed_record("AiRecoveryBasis", fields);
    return desc;
}

const payload::RecordDesc& AiTask::record_desc() {
    using R = AiTask;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::id>("id"),
        payload::field<&R::key>("key"),
        payload::field<&R::title>("title"),
        payload::field<&R::criteria>("criteria"),
        payload::field<&R::estimated_minutes>("estimatedMinutes"),
        payload::field<&R::depends_on>("dependsOn"),
        payload::field<&R::notes>("notes", payload::defaulted_omitted),
        payload::field<&R::deadline>("deadline", payload::defaulted_omitted),
    };
    static const auto desc = payload::closed_record("AiTask", fields);
    return desc;
}

const payload::RecordDesc& AiReward::record_desc() {
    using R = AiReward;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::title>("title"),
        payload::field<&R::condition>("condition"),
    };
    static const auto desc = payload::closed_record("AiReward", fields);
    return desc;
}

const payload::RecordDesc& AiApplyCommand::record_desc() {
    using R = AiApplyCommand;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::run_id>("runId"),
        payload::field<&R::input>("input"),
        payload::field<&R::source>("source"),
        payload::field<&R::project>("project"),
        payload::field<&R::new_project>("newProject"),
        payload::field<&R::basis_tasks>("basisTasks"),
        payload::field<&R::tasks>("tasks"),
        payload::field<&R::reward>("reward"),
        payload::field<&R::basis_recovery>("basisRecovery", payload::defaulted_omitted),
    };
    static const auto desc = payload::closed_record("AiApplyCommand", fields);
    return desc;
}

const payload::RecordDesc& AiApplyReceipt::record_desc() {
    using R = AiApplyReceipt;
    static const payload::FieldDesc fields[] = {
        payload::field<&R::operation_id>("operationId"),
        payload::field<&R::task_ids>("taskIds"),
        payload::field<&R::project_id>("projectId"),
        payload::field<&R::source_capture_id>("sourceCaptureId"),
        payload::field<&R::resolution_id>("resolutionId"),
        payload::field<&R::applied_at>("appliedAt"),
        payload::field<&R::undone>("undone"),
    };
    static const auto desc = payload::open_record("AiApplyReceipt", fields);
    return desc;
}

#include "payload/payload.h"

tl::expected<AiApplyCommand, std::string> ai_apply_command_from_json_text(std::string_view text) {
    return payload::decode_text<AiApplyCommand>(text);
}

tl::expected<AiApplyReceipt, std::string> ai_apply_receipt_from_json_text(std::string_view text) {
    return payload::decode_text<AiApplyReceipt>(text);
}

std::string serialize_ai_apply_command(const AiApplyCommand& command) {
    return payload::write_text(command);
}

std::string serialize_ai_apply_receipt(const AiApplyReceipt& receipt) {
    return payload::write_text(receipt);
}
