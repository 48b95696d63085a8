#pragma once
// The project bodies: saving and listing projects, putting tasks into one and reading its tasks.
#include <vector>

#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/projects/project_tasks.h"
#include "store/projects/projects.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<Null> save_project(const CommandArg<SaveProjectCommand>& args, AppState& state);
BodyResult<Null> add_project_tasks(const CommandArg<AddProjectTasksCommand>& args, AppState& state);
BodyResult<Null> assign_project(const CommandArg<AssignProjectCommand>& args, AppState& state);
BodyResult<std::vector<ProjectRow>> list_projects(const NoArgs& args, AppState& state);
BodyResult<std::vector<ProjectTaskRow>> project_tasks(const ProjectIdArgs& args, AppState& state);

}  // namespace commands
