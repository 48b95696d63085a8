#include "app/commands/commands.h"

CommandResult cmd_save_project(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_add_project_tasks(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_assign_project(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_list_projects(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_project_tasks(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_add_subtasks(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_task_details(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_save_task_details(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_edit_task(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_project_workspace(const nlohmann::json&, AppState&) { return command_not_built(); }
