#include "app/commands/ai.h"

#include "ai_gateway/ai_gateway.h"
#include "app/app_state.h"
#include "app/error_mapping.h"
#include "payload/json_writer.h"
#include "store/ai/ai_apply.h"
#include "store/ai/ai_receipt.h"
#include "store/ai/ai_undo.h"
#include "store/ai_context/ai_project_context.h"

namespace {

// The snapshot's two codes, compared whole, have their own sentences; every other failure, the
// zone text included, has the generic one. None is logged.
std::string snapshot_failure_sentence(const StoreError& error) {
    if (error.text() == "AI_STALE_PROJECT")
        return "项目已变化、暂停或归档，请重新打开进行中的项目。";
    if (error.text() == "AI_PROJECT_TOO_LARGE")
        return "此版本支持最多 100 项任务的项目，请先缩小项目范围。";
    return "无法读取项目恢复资料，请重新打开项目后重试。";
}

}  // namespace

namespace commands {

// Always the command's own limits; every failure is a finished sentence, never logged.
BodyResult<AnswerText> ai_gateway_request(const AiRequestArgs& args, AppState& state) {
    auto answer = send_ai_gateway_request(state.accounts, args.request, kAiGatewayLimits);
    if (!answer) return answer_as_given(std::move(answer.error()));
    return AnswerText{payload::write_json(*answer)};
}

// Every failure after the database handle is answered with one text, its cause dropped and
// nothing logged: the planner then keeps its saved command for a later retry.
BodyResult<std::optional<AiApplyReceipt>> ai_receipt(const OperationIdArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto receipt = read_ai_receipt(*database, args.operation_id);
    if (!receipt) return answer_as_given(std::string("AI_APPLY_UNCONFIRMED"));
    return std::move(*receipt);
}

// Written from the value tree: keys in byte order at every level.
BodyResult<AnswerText> ai_project_snapshot(const ProjectIdArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto snapshot = read_ai_project_context(*database, args.project_id);
    if (!snapshot) return answer_as_given(snapshot_failure_sentence(snapshot.error()));
    return AnswerText{payload::write_json(*snapshot)};
}

// The receipt, written by the receipt writer; a failure is logged under the plan's operation id
// and answered by its row's policy.
BodyResult<AiApplyReceipt> ai_apply(const CommandArg<AiApplyCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    return TRY(apply_ai_plan(*database, args.command));
}

// Null once undone; a failure is logged under the undo's own operation id.
BodyResult<Null> ai_undo(const AiUndoArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.operation_id));
    TRY(undo_ai_plan(*database, args.operation_id, args.apply_operation_id));
    return Null{};
}

}  // namespace commands
