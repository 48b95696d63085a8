#pragma once
// Applying an accepted AI plan to the workspace exactly once, with a stored receipt.
#include "store/ai/ai_payloads.h"
#include "store/open_database.h"
#include "store/store_error.h"

// Checks the plan's shape before anything is read, then, in one BEGIN IMMEDIATE transaction:
// the replay check on `ai_applications` (the stored command text compared byte for byte; the
// same text answers the stored receipt and writes nothing), the run check, that the project, its
// tasks, its recovery context and the source capture are as the plan saw them, and then the
// capture, project, tasks with their ranks and dependencies, reward record, resolution,
// application row, content event and outbox row. Codes: "AI_INVALID_COMMAND",
// "AI_INVALID_DEPENDENCIES", "AI_OPERATION_CHANGED", "AI_ALREADY_APPLIED", "AI_STALE_PROJECT",
// "AI_STALE_SOURCE"; any other failure is the failing layer's text. A failure writes nothing.
StoreResult<AiApplyReceipt> apply_ai_plan(OpenDatabase& database, const AiApplyCommand& command);
