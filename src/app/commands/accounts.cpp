#include "accounts/account_state.h"
#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"

CommandResult cmd_account_status(const nlohmann::json&, AppState& state) {
    return account_status_json(state.accounts).dump();
}

// Success means the shell has taken the restart over; the dispatcher then sends no answer.
CommandResult cmd_account_restart(const nlohmann::json&, AppState& state) {
    if (state.app == nullptr) {
        return tl::unexpected(
            std::string("state not managed for field `app` on command "
                        "`account_restart`"));
    }
    auto restarted = state.app->restart();
    if (!restarted) return tl::unexpected(restarted.error());
    return std::string("null");
}

CommandResult cmd_account_authenticate(const nlohmann::json& args, AppState&) {
    auto decoded = decode_account_authenticate_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_account_change_password(const nlohmann::json& args, AppState&) {
    auto decoded = decode_account_change_password_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
CommandResult cmd_account_logout(const nlohmann::json&, AppState&) { return command_not_built(); }
CommandResult cmd_app_release_check(const nlohmann::json&, AppState&) {
    return command_not_built();
}
CommandResult cmd_app_release_open(const nlohmann::json& args, AppState&) {
    auto decoded = decode_app_release_open_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    return command_not_built();
}
