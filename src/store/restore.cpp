#include "store/restore.h"

#include <cstdio>

#include "platform/uuid.h"
#include "store/backup_list.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/open_database.h"
#include "store/private_files.h"
#include "time/instant.h"

namespace {

constexpr std::string_view user_prefix = "USER:";

// Runs the backup's checks in order; none when all pass, else the first failure's text.
std::optional<StoreError> check_backup(Database& backup) {
    auto connection = backup.acquire();
    if (!connection) return connection.error();

    auto integrity = connection->prepare("PRAGMA integrity_check");
    if (!integrity) return integrity.error();
    auto first = integrity->step();
    if (!first) return first.error();
    auto verdict = *first ? integrity->optional_text(0) : StoreResult<std::optional<std::string>>{};
    if (!verdict) return verdict.error();
    if (*verdict != std::optional<std::string>("ok"))
        return StoreError::user("备份完整性检查未通过");

    auto references = connection->prepare("PRAGMA foreign_key_check");
    if (!references) return references.error();
    auto broken = references->step();
    if (!broken) return broken.error();
    if (*broken) return StoreError::user("备份存在损坏的引用");

    auto profiles = connection->prepare("SELECT count(*) FROM local_profile");
    if (!profiles) return profiles.error();
    if (auto row = profiles->step_one(); !row) return row.error();
    auto profile_count = profiles->integer(0);
    if (!profile_count) return profile_count.error();

    auto versions =
        connection->prepare("SELECT max(version) FROM _schema_migrations WHERE success = true");
    if (!versions) return versions.error();
    if (auto row = versions->step_one(); !row) return row.error();
    auto version = versions->integer(0);  // NULL (no successful row) reads as 0
    if (!version) return version.error();

    if (*profile_count != 1 || *version < 1 || *version > latest_schema_version()) {
        return StoreError::user("不支持此备份版本");
    }
    return std::nullopt;
}

}  // namespace

std::string restore_failure_sentence(std::string_view failure_text) {
    if (failure_text == missing_database_directory_text) return std::string(failure_text);
    if (failure_text.starts_with(user_prefix)) {
        return std::string(failure_text.substr(user_prefix.size()));
    }
    return std::string(restore_failed_sentence);
}

StoreResult<PlacedFile> restore_backup(const std::filesystem::path& database_file,
                                       std::string_view name) {
    const auto directory = database_file.parent_path();
    if (directory.empty()) return store_failure(std::string(missing_database_directory_text));

    auto listed = list_backups(directory);
    if (!listed) return tl::unexpected(listed.error());
    // Only a name taken from the listing is ever joined to a path.
    const bool known = std::any_of(listed->begin(), listed->end(),
                                   [&](const BackupEntry& entry) { return entry.name == name; });
    if (!known) return fail(StoreError::user("请选择列表中的备份"));
    const auto backup_path = directory / "backups" / std::string(name);

    {
        DatabaseOptions options;
        options.file = backup_path;
        options.read_only = true;
        options.workspace_pragmas = false;
        // A backup with a write-ahead log beside it needs that log; any other is read without
        // locks or companion files, so the check leaves nothing behind.
        std::error_code ignored;
        options.immutable = !std::filesystem::exists(backup_path.string() + "-wal", ignored);
        auto backup = Database::open(options);
        if (!backup) return tl::unexpected(backup.error());
        auto failure = check_backup(**backup);
        (*backup)->close();  // closed before any verdict is reported
        if (failure) return tl::unexpected(*failure);
    }

    const std::string recovered_name = "recovered-" + new_uuid_v4() + ".db";
    const auto recovered_path = directory / recovered_name;
    if (auto copied = copy_private_file(backup_path, recovered_path); !copied) {
        return tl::unexpected(copied.error());
    }
    {
        auto opened = open_local_database(recovered_path);
        if (!opened) return tl::unexpected(opened.error());
        opened->pool->close();
    }

    const auto marker_temp = directory / ("active-database-" + new_uuid_v4() + ".tmp");
    if (auto written = write_private_file(marker_temp, recovered_name); !written) {
        return tl::unexpected(written.error());
    }
    const auto marker = directory / "active-database.txt";
    if (std::rename(marker_temp.c_str(), marker.c_str()) != 0) {
        return store_failure(os_error_text(errno));
    }
    // The rename is what makes the restore happen at the next start: it is made durable, and a
    // flush that fails is reported beside the success, since the next start already sees it.
    return placed_file(recovered_path.string(), directory);
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil), for years
// far beyond what the calendar types of the date library hold.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t earliest_second = days_from_civil(-262144, 1, 1) * 86400;
constexpr std::int64_t latest_second = days_from_civil(262143, 12, 31) * 86400 + 86399;

}  // namespace

StoreResult<UtcInstant> parse_restore_time(std::string_view started_at, std::int64_t days) {
    const auto start = parse_instant(started_at);
    if (!start) return fail(StoreError::user("恢复时间记录无效"));
    std::int64_t offset = 0;
    std::int64_t end = 0;
    if (__builtin_mul_overflow(days, std::int64_t{86400}, &offset) ||
        __builtin_add_overflow(start->seconds.time_since_epoch().count(), offset, &end) ||
        end < earliest_second || end > latest_second) {
        return fail(StoreError::user("恢复时间超出范围"));
    }
    return UtcInstant{std::chrono::sys_seconds(std::chrono::seconds(end)), start->nanoseconds};
}
