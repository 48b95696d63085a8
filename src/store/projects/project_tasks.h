#pragma once
// Putting tasks into a project and reading a project's tasks.
#include <string_view>
#include <vector>

#include "store/open_database.h"
#include "store/projects/project_payloads.h"
#include "store/projects/project_rows.h"
#include "store/store_error.h"

// Inserts the new top-level tasks into the live project, ranked after its last top-level task,
// each with its own "project_task_created" event, as one journaled "add_project_tasks"
// operation. The schema refuses a closed project and raises the project's plan version.
StoreResult<void> add_project_tasks(OpenDatabase& database, const AddProjectTasksCommand& command);

// Puts a task without a project into the project at the expected version, as one journaled
// "assign_project" operation. "STATE_CONFLICT" for an unknown task, another version or a task
// that has a project; the project itself is checked by the schema.
StoreResult<void> assign_project(OpenDatabase& database, const AssignProjectCommand& command);

// Every live task of the project at any depth, with its schedule, predecessors, plan and
// completion facts, in creation order, then insertion order.
StoreResult<std::vector<ProjectTaskRow>> list_project_tasks(OpenDatabase& database,
                                                            std::string_view project_id);
