#include "store/backups.h"

#include "app/app_state.h"
#include "app/command_args.h"
#include "app/commands/commands.h"
#include "payload/payload.h"
#include "store/backup_list.h"
#include "store/database_handle.h"
#include "store/restore.h"

namespace {

constexpr const char* kNoDatabaseDirectory = "没有数据库目录";
constexpr const char* kBackupListFailed = "无法读取备份列表";
constexpr const char* kBackupFailed = "备份失败，请检查磁盘和目录权限。";

}  // namespace

// Lists without opening the database, so that it also works while the database is damaged.
CommandResult cmd_backup_list(const nlohmann::json&, AppState& state) {
    std::filesystem::path dir = state.database.database_file.parent_path();
    if (dir.empty()) return tl::unexpected(std::string(kNoDatabaseDirectory));
    auto entries = list_backups(dir);
    if (!entries) return tl::unexpected(std::string(kBackupListFailed));
    return payload::write_text(*entries);  // members in record order: name, path, bytes
}

CommandResult cmd_backup_create(const nlohmann::json&, AppState& state) {
    auto open = database_handle(state.database);
    if (!open) return tl::unexpected(std::move(open.error().text()));
    std::filesystem::path dir = state.database.database_file.parent_path();
    if (dir.empty()) return tl::unexpected(std::string(kNoDatabaseDirectory));
    auto written = write_backup(*(*open)->pool, dir, "manual");
    if (!written) return tl::unexpected(std::string(kBackupFailed));
    return payload::write_text(*written);
}

// Never uses the shared handle, so a damaged current database does not stop a restore; the
// recovered file is chosen at the next start. Writes no log line.
CommandResult cmd_backup_restore(const nlohmann::json& args, AppState& state) {
    auto decoded = decode_backup_restore_args(args);
    if (!decoded) return tl::unexpected(std::move(decoded.error()));
    auto restored = restore_backup(state.database.database_file, decoded->name);
    if (!restored) return tl::unexpected(restore_failure_sentence(restored.error().text()));
    return nlohmann::json(*restored).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
