#pragma once
// Completing a task of the day list, or taking its completion back, exactly once per operation
// id, answered as the plan item's fresh day row.
#include "store/planning/plan_item_view.h"
#include "store/store_error.h"

struct OpenDatabase;
struct CompletionCommand;

// Validates the command, then in one transaction: replay check, leaf check, the state check
// against the row the page showed, the completion step, the event and the outbox row.
StoreResult<PlanItemView> change_task_completion(OpenDatabase& database,
                                                 const CompletionCommand& command);
