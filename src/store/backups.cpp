#include "store/backups.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/uuid.h"
#include "runtime/clock.h"
#include "store/database.h"
#include "store/private_files.h"

namespace {

std::string utc_stamp(Instant at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::seconds>(at));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
    return text;
}

StoreResult<void> vacuum_into(Database& pool, const std::filesystem::path& target) {
    auto connection = pool.acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto statement = connection->prepare("VACUUM INTO ?");
    if (!statement) return tl::unexpected(statement.error());
    return statement->bind(1, target.string()).run();
}

}  // namespace

StoreResult<PlacedFile> write_backup(Database& pool, const std::filesystem::path& database_dir,
                                     std::string_view label) {
    const auto directory = database_dir / "backups";
    if (auto created = make_private_directories(directory); !created) {
        return tl::unexpected(created.error());
    }
    std::string name = utc_stamp(current_time());
    name += "-";
    name += label;
    name += "-";
    name += new_uuid_v4();
    name += ".db";
    const auto final_path = directory / name;
    const auto partial_path = directory / (name + ".partial");
    if (auto created = create_private_file(partial_path, true); !created) {
        return tl::unexpected(created.error());
    }
    std::error_code ignored;
    if (auto written = vacuum_into(pool, partial_path); !written) {
        std::filesystem::remove(partial_path, ignored);
        return tl::unexpected(written.error());
    }
    // SQLite does not flush what VACUUM INTO writes: the copy must be on the disk before it
    // takes the final name, or a crash could leave a truncated file that looks like a backup.
    if (auto flushed = flush_file(partial_path); !flushed) {
        std::filesystem::remove(partial_path, ignored);
        return tl::unexpected(flushed.error());
    }
    if (std::rename(partial_path.c_str(), final_path.c_str()) != 0) {
        const int error = errno;
        std::filesystem::remove(partial_path, ignored);
        return store_failure(os_error_text(error));
    }
    return placed_file(final_path.string(), directory);
}
