#pragma once
// Whether an AI plan was already applied: the stored receipt of one operation id.
#include <optional>
#include <string_view>

#include "store/ai/ai_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

// The receipt stored under `operation_id` (bound exactly as given, so only the spelling the
// application stored finds it), or nullopt when none was applied. One read by primary key, outside
// any transaction. An id that is no identifier text fails as "AI_APPLY_UNCONFIRMED", as does a
// stored text that is no readable receipt; a failed statement fails with its own text.
StoreResult<std::optional<AiApplyReceipt>> read_ai_receipt(OpenDatabase& database,
                                                           std::string_view operation_id);
