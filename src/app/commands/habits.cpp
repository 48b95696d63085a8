#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "payload/payload.h"
#include "store/database_handle.h"
#include "store/habits/habit_command.h"
#include "store/habits/habit_snapshot.h"
#include "store/storage_log.h"

namespace {

constexpr std::string_view kReadFailed = "无法读取数据，请重试。";
constexpr std::string_view kConflict = "内容已更新，请刷新后重试；未保存的输入仍保留。";
constexpr std::string_view kWriteFailed = "未能确认保存结果，请重试；同一操作不会重复提交。";

// A user sentence shows as it is; every conflict, with or without its detail, as the one
// refresh sentence (the detail stays in the log); anything else as the retry sentence.
std::string habit_write_answer(const StoreError& error) {
    if (error.is_user()) return std::string(error.sentence());
    if (error.text().starts_with(StoreError::kStateConflict)) return std::string(kConflict);
    return std::string(kWriteFailed);
}

}  // namespace

CommandResult cmd_habit_snapshot(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_habit_snapshot_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    auto database = database_handle(state.database);
    if (!database) return tl::unexpected(database.error().text());
    auto snapshot = read_habit_snapshot(**database, decoded->date);
    if (snapshot) return payload::write_text(*snapshot);
    log_storage_error(state.database, "habit_read", std::nullopt, snapshot.error().text());
    return tl::unexpected(std::string(kReadFailed));
}

CommandResult cmd_habit_command(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_habit_command_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    const HabitCommand& command = decoded->command;
    auto database = database_handle(state.database, command.operation_id);
    if (!database) return tl::unexpected(database.error().text());
    auto done = run_habit_command(**database, command);
    if (done) return std::string("null");
    log_storage_error(state.database, "habit_write", command.operation_id, done.error().text());
    return tl::unexpected(habit_write_answer(done.error()));
}
