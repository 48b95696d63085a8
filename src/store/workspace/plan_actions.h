#pragma once
// The workspace actions that change a project's plan as a whole: its Gantt schedule with the
// predecessor links, and the place of one task in the task tree. Both run inside the
// workspace operation's transaction, after its replay check, and write no event row: the
// operation's journal entry carries it.
#include <cstdint>
#include <string_view>

#include "store/database.h"
#include "store/store_error.h"
#include "store/workspace/workspace_payloads.h"

// "STATE_CONFLICT" unless the project exists for the owner with this plan version.
StoreResult<void> check_plan_version(Connection& connection, std::string_view owner_id,
                                     std::string_view project_id, std::int64_t expected);

// Replaces the schedule rows and predecessor links of the project's live tasks with the entries,
// one per live leaf task, after they have all passed the checks; raises the plan version.
StoreResult<void> run_schedule(Connection& connection, std::string_view owner_id,
                               const WorkspaceSchedule& action);

// Puts the task under the new parent (or at the top level) before the chosen live sibling (or
// last), renumbers the new sibling group from 0 and converts a parent that had no children into
// a summary task.
StoreResult<void> run_move(Connection& connection, std::string_view owner_id,
                           const WorkspaceMove& action);
