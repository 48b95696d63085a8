#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "store/database_handle.h"
#include "store/productivity/productivity_command.h"
#include "store/storage_log.h"

CommandResult cmd_productivity_snapshot(const nlohmann::json&, AppState&) {
    return command_not_built();
}
namespace {

// Every failure is logged first; the detail after "STATE_CONFLICT:" stays in the log.
std::string productivity_failure(LocalDatabase& database, std::string_view operation_id,
                                 const std::string& text) {
    log_storage_error(database, "productivity_write", operation_id, text);
    constexpr std::string_view user = "USER:";
    if (text.starts_with(user)) return text.substr(user.size());
    if (text.starts_with("STATE_CONFLICT")) {
        return "内容已更新，请返回并重新打开后再预览。未保存的输入仍保留。";
    }
    return "未能确认保存结果，请检查输入并重试；重复提交不会重复创建。";
}

}  // namespace

CommandResult cmd_productivity_command(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_productivity_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const ProductivityCommand& command = decoded->command;
    auto open = database_handle(state.database, command.operation_id);
    if (!open) return tl::unexpected(std::move(open.error().text()));
    if (auto done = run_productivity_command(**open, command); !done) {
        return tl::unexpected(
            productivity_failure(state.database, command.operation_id, done.error().text()));
    }
    return std::string("null");
}
