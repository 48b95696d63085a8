#pragma once
// Restoring a listed backup as the database of the next start, and the end of a recovery window.
//
// The restore never touches the database in use or the shared handle: it checks the backup on a
// read-only connection, copies it to "recovered-<uuid>.db" beside the database file, opens and
// upgrades the copy, and then points "active-database.txt" at it (temporary file and rename).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/private_files.h"
#include "store/store_error.h"
#include "time/instant.h"

inline constexpr std::string_view restore_failed_sentence =
    "恢复失败，原数据库未被替换。请检查备份和目录权限。";
inline constexpr std::string_view missing_database_directory_text = "没有数据库目录";

// Restores the backup named `name` of the listing beside `database_file` and returns the full
// path of the recovered file (with the failure of the directory flush after the final rename,
// which does not undo the restore). Failures: "没有数据库目录", "USER:" sentences (name not listed,
// a failed check, or the open step's own user messages), or technical texts.
StoreResult<PlacedFile> restore_backup(const std::filesystem::path& database_file,
                                       std::string_view name);

// The command's answer to a restore failure: "没有数据库目录" as it is, a "USER:" text without its
// prefix, anything else the general restore sentence.
std::string restore_failure_sentence(std::string_view failure_text);

// `started_at` (RFC 3339 with a zone) plus `days` × 86 400 s, in UTC. "USER:恢复时间记录无效" for
// a text that cannot be read, "USER:恢复时间超出范围" for a result outside the years -262144 to
// 262143 (overflow included).
StoreResult<UtcInstant> parse_restore_time(std::string_view started_at, std::int64_t days);
