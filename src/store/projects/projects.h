#pragma once
// Saving and listing projects.
#include <vector>

#include "store/open_database.h"
#include "store/projects/project_payloads.h"
#include "store/projects/project_rows.h"
#include "store/store_error.h"

// Creates the project (no expected version) or updates its name, outcome, target date and
// priority at the expected version, as one journaled "save_project" operation with a
// "project_saved" event holding the row as it was. "STATE_CONFLICT" when the live row and the
// expected version disagree.
StoreResult<void> save_project(OpenDatabase& database, const SaveProjectCommand& command);

// Every project of the owner that is not deleted, oldest first, then by id.
StoreResult<std::vector<ProjectRow>> list_projects(OpenDatabase& database);
