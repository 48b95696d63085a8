#pragma once
// The well-formedness check of an AI plan before anything is read or written for it.
#include "store/ai/ai_payloads.h"
#include "store/store_error.h"

// Checks identifiers, counts, text lengths, ranges and the steps' dependency graph, in a fixed
// order, stopping at the first failure: "AI_INVALID_COMMAND" for a malformed command,
// "AI_INVALID_DEPENDENCIES" for a malformed graph (checked last, so a command breaking rules of
// both kinds gets the first). Reads no database and changes nothing.
StoreResult<void> validate_ai_plan_input(const AiApplyCommand& command);
