#pragma once
// The store operation of `edit_task`: renames a task and moves one of its plan items to another
// day in one journaled operation, or undoes such an edit with the values from before it, checked
// against the stored "task_edited" event.
#include "store/edit/edit_payloads.h"
#include "store/planning/plan_item_view.h"
#include "store/store_error.h"

struct OpenDatabase;

// The plan item's view after the edit (a replay answers its current view). Failures: the
// validation texts ("Invalid identifier", the date reader's, "Invalid time zone", "Invalid event
// timestamp", "Invalid task edit"), "Operation reused with different content", the codes
// "STATE_CONFLICT", "COMPLETED_PLAN" and "PLAN_CONFLICT", the JSON reader's text for a stored
// event that is not JSON, or a database text (the "no rows" text for an item that is not the
// task's live one).
StoreResult<PlanItemView> run_edit_task(OpenDatabase& database, const EditTaskCommand& command);
