#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_capture_task(const nlohmann::json& args, AppState&) {
    auto decoded = decode_capture_task_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_capture_task_on_date(const nlohmann::json& args, AppState&) {
    auto decoded = decode_capture_task_on_date_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_list_day(const nlohmann::json& args, AppState&) {
    auto decoded = decode_list_day_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_update_plan(const nlohmann::json& args, AppState&) {
    auto decoded = decode_update_plan_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_set_capacity(const nlohmann::json& args, AppState&) {
    auto decoded = decode_set_capacity_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_day_load(const nlohmann::json& args, AppState&) {
    auto decoded = decode_day_load_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_capture_inbox(const nlohmann::json& args, AppState&) {
    auto decoded = decode_capture_inbox_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_list_inbox(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_schedule_task(const nlohmann::json& args, AppState&) {
    auto decoded = decode_schedule_task_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_accept_suggestion(const nlohmann::json& args, AppState&) {
    auto decoded = decode_accept_suggestion_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_prepare_daily_tasks(const nlohmann::json& args, AppState&) {
    auto decoded = decode_prepare_daily_tasks_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_change_completion(const nlohmann::json& args, AppState&) {
    auto decoded = decode_change_completion_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
