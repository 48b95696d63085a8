#include "store/open_database.h"

#include <sys/stat.h>

#include "platform/uuid.h"
#include "store/auxiliary_indexes.h"
#include "store/auxiliary_triggers.h"
#include "store/backups.h"
#include "store/private_files.h"

namespace {

// True when `file` is an existing regular file of more than zero bytes. A missing path, a
// directory and an empty file hold no data.
bool holds_data(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_size > 0;
}

StoreResult<void> create_missing_file(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) return {};
    if (errno != ENOENT) return {};  // left for the connect step to report
    auto created = create_private_file(file, true);
    if (!created && created.error().text().find("(os error 17)") != std::string::npos) return {};
    return created;
}

// Runs "PRAGMA quick_check": none when it reports exactly one row "ok", else the open's text.
std::optional<std::string> quick_check(Database& pool) {
    auto connection = pool.acquire();
    if (!connection) return quick_check_failure_text(connection.error().text());
    auto statement = connection->prepare("PRAGMA quick_check");
    if (!statement) return quick_check_failure_text(statement.error().text());
    std::vector<std::string> rows;
    for (;;) {
        auto row = statement->step();
        // The check may stop on damage it has already reported row by row: that is found
        // damage too, not a failing statement.
        if (!row) {
            return rows.empty() ? quick_check_failure_text(row.error().text())
                                : std::string("DATABASE_CORRUPT");
        }
        if (!*row) break;
        auto text = statement->text(0);
        if (!text) return quick_check_failure_text(text.error().text());
        rows.push_back(std::move(*text));
    }
    if (rows.size() == 1 && rows.front() == "ok") return std::nullopt;
    return std::string("DATABASE_CORRUPT");
}

// The highest version recorded as applied in full; 0 when there is none or it cannot be read.
std::int64_t current_version(Database& pool) {
    auto connection = pool.acquire();
    if (!connection) return 0;
    auto statement =
        connection->prepare("SELECT max(version) FROM _schema_migrations WHERE success = true");
    if (!statement) return 0;
    auto row = statement->step();
    if (!row || !*row) return 0;
    auto version = statement->optional_integer(0);
    return version && *version ? **version : 0;
}

StoreResult<void> ensure_profile(Database& pool) {
    auto connection = pool.acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto insert = connection->prepare(
        "INSERT OR IGNORE INTO local_profile(singleton, owner_id, device_id) VALUES (1, ?, ?)");
    if (!insert) return tl::unexpected(insert.error());
    const std::string owner_id = new_uuid_v4();
    const std::string device_id = new_uuid_v4();
    return insert->bind_all(owner_id, device_id).run();
}

StoreResult<std::pair<std::string, std::string>> read_profile(Database& pool) {
    auto connection = pool.acquire();
    if (!connection) return tl::unexpected(connection.error());
    auto select =
        connection->prepare("SELECT owner_id, device_id FROM local_profile WHERE singleton = 1");
    if (!select) return tl::unexpected(select.error());
    if (auto row = select->step_one(); !row) return tl::unexpected(row.error());
    auto owner_id = select->text(0);
    if (!owner_id) return tl::unexpected(owner_id.error());
    auto device_id = select->text(1);
    if (!device_id) return tl::unexpected(device_id.error());
    return std::pair(std::move(*owner_id), std::move(*device_id));
}

}  // namespace

std::string quick_check_failure_text(const std::string& statement_error) {
    if (statement_error.find("(code: 11)") != std::string::npos ||
        statement_error.find("malformed") != std::string::npos) {
        return "DATABASE_CORRUPT: " + statement_error;
    }
    return statement_error;
}

StoreResult<OpenDatabase> open_local_database(const std::filesystem::path& file) {
    return open_local_database(file, embedded_migrations());
}

StoreResult<OpenDatabase> open_local_database(const std::filesystem::path& file,
                                              const std::vector<Migration>& sequence) {
    const bool had_data = holds_data(file);
    const auto directory = file.parent_path();
    if (!directory.empty()) {
        if (auto created = make_private_directories(directory); !created) {
            return tl::unexpected(created.error());
        }
    }
    if (auto created = create_missing_file(file); !created) return tl::unexpected(created.error());

    DatabaseOptions options;
    options.file = file;
    auto pool = Database::open(options);
    if (!pool) return tl::unexpected(pool.error());

    if (had_data) {
        if (auto damage = quick_check(**pool)) {
            (*pool)->close();
            return store_failure(*damage);
        }
        const std::int64_t newest = sequence.empty() ? 0 : sequence.back().version;
        if (current_version(**pool) < newest) {
            if (directory.empty()) return store_failure("Missing database directory");
            // No migration runs over a backup that a crash could still lose.
            auto backup = write_backup(**pool, directory, "before-upgrade");
            if (!backup) return tl::unexpected(backup.error());
            if (backup->unflushed) return store_failure(*backup->unflushed);
        }
    }
    if (auto migrated = run_migrations(**pool, sequence); !migrated) {
        return tl::unexpected(migrated.error());
    }
    // The hot reads' indexes and the live-children checks fit the newest schema only; a shorter
    // sequence (tests) gets none.
    if (!sequence.empty() && sequence.back().version == latest_schema_version()) {
        if (auto indexed = ensure_auxiliary_indexes(**pool); !indexed) {
            return tl::unexpected(indexed.error());
        }
        if (auto checked = ensure_auxiliary_triggers(**pool); !checked) {
            return tl::unexpected(checked.error());
        }
    }
    if (auto profile = ensure_profile(**pool); !profile) return tl::unexpected(profile.error());
    auto ids = read_profile(**pool);
    if (!ids) return tl::unexpected(ids.error());
    return OpenDatabase{std::move(*pool), std::move(ids->first), std::move(ids->second)};
}
