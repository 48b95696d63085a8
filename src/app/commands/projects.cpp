#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_save_project(const nlohmann::json& args, AppState&) {
    auto decoded = decode_save_project_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_add_project_tasks(const nlohmann::json& args, AppState&) {
    auto decoded = decode_add_project_tasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_assign_project(const nlohmann::json& args, AppState&) {
    auto decoded = decode_assign_project_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_list_projects(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_project_tasks(const nlohmann::json& args, AppState&) {
    auto decoded = decode_project_tasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_add_subtasks(const nlohmann::json& args, AppState&) {
    auto decoded = decode_add_subtasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_task_details(const nlohmann::json& args, AppState&) {
    auto decoded = decode_task_details_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_save_task_details(const nlohmann::json& args, AppState&) {
    auto decoded = decode_save_task_details_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_edit_task(const nlohmann::json& args, AppState&) {
    auto decoded = decode_edit_task_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_project_workspace(const nlohmann::json& args, AppState&) {
    auto decoded = decode_project_workspace_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
