#pragma once
// Giving a task a day: scheduling an unplanned task, and accepting a suggested task onto the
// end of a day's morning. Both take a ScheduleCommand and apply it exactly once.
#include "store/store_error.h"

struct OpenDatabase;
struct ScheduleCommand;

// A top-level open task on no day's plan gets one ordinary item on the date; the schema then
// dates its plan value. Refusals of the task's state are "STATE_CONFLICT".
StoreResult<void> schedule_task_step(OpenDatabase& database, const ScheduleCommand& command);

// A top-level open task outside the trash and outside inactive projects gets an item at the end
// of the date's morning; its own plan value stays as it was.
StoreResult<void> accept_suggestion_step(OpenDatabase& database, const ScheduleCommand& command);
