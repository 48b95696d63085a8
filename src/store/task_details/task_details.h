#pragma once
// Reading and saving the detail fields of one task.
#include <string_view>

#include "store/open_database.h"
#include "store/store_error.h"
#include "store/task_details/task_details_payloads.h"

// The details of the owner's task, also of a task in the trash; the data layer's no-rows text
// for an unknown id.
StoreResult<TaskDetailsRow> read_task_details(OpenDatabase& database, std::string_view task_id);

// Replaces every detail field of the task at the expected version, as one journaled
// "save_task_details" operation with a "task_details_saved" event holding the record as it was.
// Answers the record as stored, read again inside the transaction, also on a replay.
// "STATE_CONFLICT" when the stored version differs.
StoreResult<TaskDetailsRow> save_task_details(OpenDatabase& database,
                                              const TaskDetailsCommand& command);
