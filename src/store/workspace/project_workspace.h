#pragma once
// The project workspace: one journaled "project_workspace" operation per call that sets a
// project's lifecycle ("lifecycle"), one task's status ("status"), the project's schedule with
// its predecessor links ("schedule") or one task's place in the task tree ("move").
#include "store/open_database.h"
#include "store/store_error.h"
#include "store/workspace/workspace_payloads.h"

// Runs the command's action under the version the page last read (the project's plan version
// for "schedule" and "move"). Its one event row goes to `project_events` ("project_lifecycle",
// "schedule_changed", "task_moved") or `domain_events` (the status change's kind), its outbox
// row has kind "project_workspace"; the payload of both is the command's text. A replay answers
// success and writes nothing. Failures: "USER:" sentences for the page, "STATE_CONFLICT" for a
// version that moved or a row that is gone, otherwise a technical text.
StoreResult<void> run_project_workspace(OpenDatabase& database, const WorkspaceCommand& command);
