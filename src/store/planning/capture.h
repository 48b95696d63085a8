#pragma once
// Capturing a task onto a day: the task, its plan item, its "task_captured" event and its outbox
// row in one transaction, exactly once per operation id, answered as the new day row.
#include "store/planning/plan_item_view.h"
#include "store/store_error.h"

struct OpenDatabase;
struct CaptureCommand;

// Runs after the command's checks. A replay writes nothing and answers the row as it is now.
StoreResult<PlanItemView> capture_task_step(OpenDatabase& database, const CaptureCommand& command);

// `capture_task`: the title and every value checked, the date the capture's own day in its zone;
// then the step above.
StoreResult<PlanItemView> capture_task_on_its_day(OpenDatabase& database,
                                                  const CaptureCommand& command);

// `capture_task_on_date`: a title that is not only white space and the values checked for form
// (any date); then the step above.
StoreResult<PlanItemView> capture_task_on_any_date(OpenDatabase& database,
                                                   const CaptureCommand& command);
