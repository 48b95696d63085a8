/*
 * Runs the page's requests on projects, project tasks, task details and subtasks against the
 * store. Each body opens the workspace, stops at the first failure and otherwise makes a single
 * store call. Writes pass the command's operation_id to the open, reads do not. Nothing is kept
 * between calls here.
 */
#include "app/commands/projects.h"

namespace commands {

BodyResult<Null> save_project(const CommandArg<SaveProjectCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    // The leading :: picks the store's function at global scope, which has the same name as this
    // body. The other qualified calls below do so for the same reason.
    TRY(::save_project(*database, args.command));
    return Null{};
}

BodyResult<Null> add_project_tasks(const CommandArg<AddProjectTasksCommand>& args,
                                   AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(::add_project_tasks(*database, args.command));
    return Null{};
}

BodyResult<Null> assign_project(const CommandArg<AssignProjectCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(::assign_project(*database, args.command));
    return Null{};
}

BodyResult<std::vector<ProjectRow>> list_projects(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return ::list_projects(*database);
}

BodyResult<std::vector<ProjectTaskRow>> project_tasks(const ProjectIdArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    // No :: is needed here, because the store function's name differs from the command's.
    return list_project_tasks(*database, args.project_id);
}

BodyResult<TaskDetailsRow> task_details(const TaskIdArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return read_task_details(*database, args.task_id);
}

BodyResult<TaskDetailsRow> save_task_details(const CommandArg<TaskDetailsCommand>& args,
                                             AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    // Unlike the other writes here, this one answers with the store's row, so the page needs no
    // second read to show the saved details.
    return ::save_task_details(*database, args.command);
}

BodyResult<Null> add_subtasks(const CommandArg<AddSubtasksCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(::add_subtasks(*database, args.command));
    return Null{};
}

BodyResult<Null> project_workspace(const CommandArg<WorkspaceCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_project_workspace(*database, args.command));
    return Null{};
}

}  // namespace commands
