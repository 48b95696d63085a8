#pragma once
// Splitting a task into subtasks, or adding children to a parent.
#include "store/open_database.h"
#include "store/projects/project_payloads.h"
#include "store/store_error.h"

// Inserts the new children of the "todo" parent at the expected version, ranked after its last
// child and in its project, each with a "subtask_created" event; turns every plan item of the
// parent into a summary item, drops its project schedule row and raises its version, as one
// journaled "add_subtasks" operation with a "task_split" event. Refusals in order:
// "STATE_CONFLICT" for another version, "Only pending tasks can be split", then
// "SUMMARY_CONFIRMATION_REQUIRED" when the parent has open plan items and the caller has not
// confirmed their conversion. The schema refuses a parent in the trash, a closed one and one
// with dependencies.
StoreResult<void> add_subtasks(OpenDatabase& database, const AddSubtasksCommand& command);
