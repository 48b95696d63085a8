#include "store/projects/projects.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "app/error_mapping.h"
#include "payload/payload.h"
#include "store/database_handle.h"
#include "store/projects/project_tasks.h"

namespace {

// The project commands answer null; every store failure is logged and mapped to the shared
// conflict or retry sentence.
CommandResult answer_null(LocalDatabase& database, std::string_view stage,
                          std::optional<std::string_view> operation_id,
                          const StoreResult<void>& done) {
    if (!done) {
        return tl::unexpected(
            map_command_error(database, stage, operation_id, done.error().text()));
    }
    return std::string("null");
}

template <class Row>
CommandResult answer_rows(LocalDatabase& database, std::string_view stage,
                          const StoreResult<std::vector<Row>>& rows) {
    if (!rows) {
        return tl::unexpected(
            map_command_error(database, stage, std::nullopt, rows.error().text()));
    }
    return payload::write_text(*rows);
}

}  // namespace

CommandResult cmd_save_project(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_save_project_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const SaveProjectCommand& command = decoded->command;
    auto database = database_handle(state.database, command.operation_id);
    if (!database) return tl::unexpected(database.error().text());
    return answer_null(state.database, "save_project", command.operation_id,
                       save_project(**database, command));
}

CommandResult cmd_add_project_tasks(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_add_project_tasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const AddProjectTasksCommand& command = decoded->command;
    auto database = database_handle(state.database, command.operation_id);
    if (!database) return tl::unexpected(database.error().text());
    return answer_null(state.database, "add_project_tasks", command.operation_id,
                       add_project_tasks(**database, command));
}

CommandResult cmd_assign_project(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_assign_project_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const AssignProjectCommand& command = decoded->command;
    auto database = database_handle(state.database, command.operation_id);
    if (!database) return tl::unexpected(database.error().text());
    return answer_null(state.database, "assign_project", command.operation_id,
                       assign_project(**database, command));
}

CommandResult cmd_list_projects(const nlohmann::json&, AppState& state) {
    auto database = database_handle(state.database);
    if (!database) return tl::unexpected(database.error().text());
    return answer_rows(state.database, "projects", list_projects(**database));
}

CommandResult cmd_project_tasks(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_project_tasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    auto database = database_handle(state.database);
    if (!database) return tl::unexpected(database.error().text());
    return answer_rows(state.database, "project-tasks",
                       list_project_tasks(**database, decoded->project_id));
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
