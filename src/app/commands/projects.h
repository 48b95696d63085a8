#pragma once
// The project bodies: saving and listing projects, putting tasks into one and reading its tasks,
// a task's details and its subtasks, and the project workspace.
#include <vector>

#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/projects/project_tasks.h"
#include "store/projects/projects.h"
#include "store/subtasks/subtasks.h"
#include "store/task_details/task_details.h"
#include "store/workspace/project_workspace.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<Null> save_project(const CommandArg<SaveProjectCommand>& args, AppState& state);
BodyResult<Null> add_project_tasks(const CommandArg<AddProjectTasksCommand>& args, AppState& state);
BodyResult<Null> assign_project(const CommandArg<AssignProjectCommand>& args, AppState& state);
BodyResult<std::vector<ProjectRow>> list_projects(const NoArgs& args, AppState& state);
BodyResult<std::vector<ProjectTaskRow>> project_tasks(const ProjectIdArgs& args, AppState& state);
BodyResult<TaskDetailsRow> task_details(const TaskIdArgs& args, AppState& state);
BodyResult<TaskDetailsRow> save_task_details(const CommandArg<TaskDetailsCommand>& args,
                                             AppState& state);
BodyResult<Null> add_subtasks(const CommandArg<AddSubtasksCommand>& args, AppState& state);
BodyResult<Null> project_workspace(const CommandArg<WorkspaceCommand>& args, AppState& state);

}  // namespace commands
