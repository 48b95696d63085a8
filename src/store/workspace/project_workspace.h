#pragma once
// The project workspace: one journaled "project_workspace" operation per call that sets a
// project's lifecycle ("lifecycle") or one task's status ("status").
#include "store/open_database.h"
#include "store/store_error.h"
#include "store/workspace/workspace_payloads.h"

// Runs the command's action under the version the page last read. Its one event row goes to
// `project_events` ("project_lifecycle") or `domain_events` (the status change's kind), its
// outbox row has kind "project_workspace"; the payload of both is the command's text. A replay
// answers success and writes nothing. Failures: "USER:" sentences for the page, "STATE_CONFLICT"
// for a version that moved or a row that is gone, otherwise a technical text. "schedule" and
// "move" are not offered yet and fail with "USER:该功能尚未提供。" before any write.
StoreResult<void> run_project_workspace(OpenDatabase& database, const WorkspaceCommand& command);
