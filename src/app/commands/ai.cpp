#include "app/commands/ai.h"

#include "app/error_mapping.h"
#include "store/ai/ai_receipt.h"

namespace commands {

// Every failure after the database handle is answered with one text, its cause dropped and
// nothing logged: the planner then keeps its saved command for a later retry.
BodyResult<std::optional<AiApplyReceipt>> ai_receipt(const OperationIdArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto receipt = read_ai_receipt(*database, args.operation_id);
    if (!receipt) return answer_as_given(std::string("AI_APPLY_UNCONFIRMED"));
    return std::move(*receipt);
}

}  // namespace commands
