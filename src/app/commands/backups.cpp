#include "app/commands/backups.h"

#include "app/app_state.h"
#include "store/backups.h"
#include "store/open_database.h"
#include "store/restore.h"
#include "store/storage_log.h"

namespace commands {

namespace {

constexpr const char* kNoDatabaseDirectory = "没有数据库目录";
constexpr const char* kBackupListFailed = "无法读取备份列表";
constexpr const char* kBackupFailed = "备份失败，请检查磁盘和目录权限。";

// The file is in place once its rename succeeded: a directory flush that failed after it does not
// turn the answer into a failure, it is logged under the command's stage.
std::string logged_placement(AppState& state, std::string_view stage, PlacedFile placed) {
    if (placed.unflushed) log_storage_error(state.database, stage, std::nullopt, *placed.unflushed);
    return std::move(placed.path);
}

}  // namespace

// Lists without opening the database, so that it also works while the database is damaged.
BodyResult<std::vector<BackupEntry>> backup_list(const NoArgs&, AppState& state) {
    std::filesystem::path dir = state.database.database_file.parent_path();
    if (dir.empty()) return answer_as_given(std::string(kNoDatabaseDirectory));
    auto entries = list_backups(dir);
    if (!entries) return answer_as_given(std::string(kBackupListFailed));
    return std::move(*entries);  // members in record order: name, path, bytes
}

BodyResult<std::string> backup_create(const NoArgs&, AppState& state) {
    OpenDatabase* open = TRY(open_workspace(state));
    std::filesystem::path dir = state.database.database_file.parent_path();
    if (dir.empty()) return answer_as_given(std::string(kNoDatabaseDirectory));
    auto written = write_backup(*open->pool, dir, "manual");
    if (!written) return answer_as_given(std::string(kBackupFailed));
    return logged_placement(state, "backup-create", std::move(*written));
}

// Never uses the shared handle, so a damaged current database does not stop a restore; the
// recovered file is chosen at the next start. Logs only a directory flush that failed after the
// restore took effect.
BodyResult<AnswerText> backup_restore(const NameArgs& args, AppState& state) {
    auto restored = restore_backup(state.database.database_file, args.name);
    if (!restored) return answer_as_given(restore_failure_sentence(restored.error().text()));
    const std::string path = logged_placement(state, "backup-restore", std::move(*restored));
    return AnswerText{
        nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace commands
