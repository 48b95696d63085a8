#pragma once
// Capturing a task onto a day: the task, its plan item, its "task_captured" event and its outbox
// row in one transaction, exactly once per operation id, answered as the new day row.
#include "store/planning/plan_item_view.h"
#include "store/store_error.h"

struct OpenDatabase;
struct CaptureCommand;

// Runs after the command's checks. A replay writes nothing and answers the row as it is now.
StoreResult<PlanItemView> capture_task_step(OpenDatabase& database, const CaptureCommand& command);
