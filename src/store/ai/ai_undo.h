#pragma once
// Taking back one applied AI plan while nothing it created has been used since.
#include <string_view>

#include "store/open_database.h"
#include "store/store_error.h"

// In one BEGIN IMMEDIATE transaction: the application stored under `apply_operation_id` (none:
// "AI_INVALID_COMMAND"; an undone one succeeds at once and writes nothing), then the tests that
// nothing it made was used (any failing: "AI_UNDO_CONFLICT"), then the writes: its tasks cancelled
// and trashed without their dependency rows, the reward record trashed, the resolution undone, the
// capture back to pending, the target project's plan version raised, the receipt stored as undone
// and one "ai_undo" outbox row under `operation_id`. Both ids must be identifier texts
// ("AI_INVALID_COMMAND") and are bound as given. Any other failure is its layer's text.
StoreResult<void> undo_ai_plan(OpenDatabase& database, std::string_view operation_id,
                               std::string_view apply_operation_id);
