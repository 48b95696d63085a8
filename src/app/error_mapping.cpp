#include "app/error_mapping.h"

#include "store/storage_log.h"

std::string map_command_error(LocalDatabase& database, std::string_view stage,
                              std::optional<std::string_view> operation_id, std::string error) {
    log_storage_error(database, stage, operation_id, error);
    if (error == "STATE_CONFLICT") return "安排已发生变化，请刷新后重试。";
    return "未能确认操作结果，请重试；相同操作不会重复保存。";
}
