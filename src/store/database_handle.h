#pragma once
// The shared handle on the workspace database: opened by the first request that needs it and
// kept for the life of the process. A failed open is logged (stage "open") and answered with one
// of two user sentences; the next request tries again from scratch.
#include <optional>
#include <string>
#include <string_view>

#include "store/open_database.h"
#include "store/store_error.h"

struct LocalDatabase;

inline constexpr std::string_view database_corrupt_sentence =
    "本机数据库已损坏，原文件已保留。请从健康备份恢复后再打开，勿反复重试或清空数据。";
inline constexpr std::string_view database_open_failed_sentence =
    "无法打开本机数据库，请检查目录权限和磁盘空间后重试。";

// The open database, or the user sentence of a failed open. `operation_id` is the asking
// command's operation id, written to the log line of a failure.
StoreResult<OpenDatabase*> database_handle(LocalDatabase& database,
                                           std::optional<std::string_view> operation_id = {});

// The sentence for an open step's failure text: the corruption sentence when the text begins
// with exactly "DATABASE_CORRUPT", the open-failure sentence otherwise.
std::string_view open_failure_sentence(std::string_view open_error_text);
