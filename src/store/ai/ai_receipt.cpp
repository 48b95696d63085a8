#include "store/ai/ai_receipt.h"

#include "store/database.h"
#include "store/validation.h"

namespace {

constexpr std::string_view kReadReceipt =
    "SELECT receipt_json FROM ai_applications WHERE owner_id=? AND operation_id=?";

StoreError unconfirmed() { return StoreError::coded("AI_APPLY_UNCONFIRMED"); }

}  // namespace

StoreResult<std::optional<AiApplyReceipt>> read_ai_receipt(OpenDatabase& database,
                                                           std::string_view operation_id) {
    if (!is_identifier_text(operation_id)) return fail(unconfirmed());
    const std::string id(operation_id);
    return with_connection(
        *database.pool, [&](Connection& connection) -> StoreResult<std::optional<AiApplyReceipt>> {
            Statement statement = TRY(connection.prepare(kReadReceipt));
            statement.bind_all(database.owner_id, id);
            if (!TRY(statement.step())) return std::optional<AiApplyReceipt>{};
            const std::string text = TRY(statement.text(0));
            auto receipt = ai_apply_receipt_from_json_text(text);
            if (!receipt) return fail(unconfirmed());
            return std::optional<AiApplyReceipt>(std::move(*receipt));
        });
}
