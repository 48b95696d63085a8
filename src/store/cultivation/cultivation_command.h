#pragma once
// The store operation of `cultivation_command`: set a stage goal with its locked reward agreement,
// keep a reward as a wish, break through the current goal (consuming the counted packages and
// unlocking its reward), or claim an available reward. Each runs in one transaction, exactly
// once per operation id (outbox kind "cultivation"), under the state's version, which it raises
// by one. The shared rules (credit refresh, state load, consumed tasks, eligible credits) run
// first, so a refused command leaves not even the credit refresh behind.
#include "store/cultivation/cultivation_payloads.h"
#include "store/store_error.h"

struct OpenDatabase;

// Fails with a finished Chinese sentence, "Operation reused with different content" or a
// database text; nothing is written then.
StoreResult<void> run_cultivation_command(OpenDatabase& database,
                                          const CultivationCommand& command);
