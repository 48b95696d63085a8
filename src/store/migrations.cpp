#include "store/migrations.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "store/database.h"

MigrationChecksum migration_checksum(std::string_view sql) {
    MigrationChecksum digest{};
    unsigned int size = 0;
    EVP_Digest(sql.data(), sql.size(), digest.data(), &size, EVP_sha384(), nullptr);
    return digest;
}

Migration make_migration(std::int64_t version, std::string description, std::string sql) {
    Migration migration;
    migration.version = version;
    migration.description = std::move(description);
    migration.checksum = migration_checksum(sql);
    migration.sql = std::move(sql);
    return migration;
}

const std::vector<Migration>& embedded_migrations() {
    static const std::vector<Migration> sequence = [] {
        std::vector<Migration> list;
        for (std::size_t i = 0; i < embedded_migration_file_count; ++i) {
            const auto& file = embedded_migration_files[i];
            list.push_back(
                make_migration(file.version, file.description, std::string(file.sql, file.size)));
        }
        std::sort(list.begin(), list.end(),
                  [](const Migration& a, const Migration& b) { return a.version < b.version; });
        return list;
    }();
    return sequence;
}

std::int64_t latest_schema_version() {
    const auto& sequence = embedded_migrations();
    return sequence.empty() ? 0 : sequence.back().version;
}

std::vector<Migration> migrations_through(std::int64_t last_version) {
    std::vector<Migration> prefix;
    for (const auto& migration : embedded_migrations()) {
        if (migration.version <= last_version) prefix.push_back(migration);
    }
    return prefix;
}

namespace {

constexpr std::string_view create_record_table =
    "CREATE TABLE IF NOT EXISTS _schema_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ");";

tl::unexpected<StoreError> general_failure(const StoreError& cause) {
    return store_failure("while executing migrations: " + cause.text());
}

// Reads the lowest version recorded as not applied in full, if any.
StoreResult<std::optional<std::int64_t>> lowest_dirty_version(Connection& connection) {
    auto query = connection.prepare(
        "SELECT version FROM _schema_migrations WHERE success = false ORDER BY version LIMIT 1");
    if (!query) return tl::unexpected(query.error());
    auto row = query->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>(sqlite3_column_int64(query->raw(), 0));
}

// Every recorded version with the bytes of its checksum, in ascending order of version.
StoreResult<std::map<std::int64_t, std::string>> recorded_checksums(Connection& connection) {
    auto query =
        connection.prepare("SELECT version, checksum FROM _schema_migrations ORDER BY version");
    if (!query) return tl::unexpected(query.error());
    std::map<std::int64_t, std::string> recorded;
    for (;;) {
        auto row = query->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(query->raw(), 1));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(query->raw(), 1));
        recorded.emplace(sqlite3_column_int64(query->raw(), 0),
                         std::string(bytes ? bytes : "", size));
    }
    return recorded;
}

StoreResult<void> apply(Connection& connection, const Migration& migration) {
    const auto started = std::chrono::steady_clock::now();
    auto fail = [&](const StoreError& cause) {
        return store_failure("while executing migration " + std::to_string(migration.version) +
                             ": " + cause.text());
    };
    {
        auto transaction = connection.begin();
        if (!transaction) return fail(transaction.error());
        if (auto done = connection.execute(migration.sql); !done) return fail(done.error());
        auto record = connection.prepare(
            "INSERT INTO _schema_migrations (version, description, success, checksum, "
            "execution_time) VALUES (?, ?, TRUE, ?, -1)");
        if (!record) return fail(record.error());
        record->bind(1, migration.version)
            .bind(2, migration.description)
            .bind_blob(3, migration.checksum.data(), migration.checksum.size());
        if (auto done = record->run(); !done) return fail(done.error());
        if (auto done = transaction->commit(); !done) return fail(done.error());
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    auto timing =
        connection.prepare("UPDATE _schema_migrations SET execution_time = ? WHERE version = ?");
    if (!timing) return fail(timing.error());
    timing->bind_all(static_cast<std::int64_t>(elapsed), migration.version);
    if (auto done = timing->run(); !done) return fail(done.error());
    return {};
}

}  // namespace

StoreResult<void> run_migrations(Database& database, const std::vector<Migration>& sequence) {
    auto connection = database.acquire();
    if (!connection) return general_failure(connection.error());
    if (auto created = connection->execute(create_record_table); !created) {
        return general_failure(created.error());
    }
    auto dirty = lowest_dirty_version(*connection);
    if (!dirty) return general_failure(dirty.error());
    if (*dirty) {
        return store_failure("migration " + std::to_string(**dirty) +
                             " is partially applied; the database needs repair by hand");
    }
    auto recorded = recorded_checksums(*connection);
    if (!recorded) return general_failure(recorded.error());
    for (const auto& entry : *recorded) {
        const auto version = entry.first;
        const bool known = std::any_of(sequence.begin(), sequence.end(),
                                       [&](const Migration& m) { return m.version == version; });
        if (!known) {
            return store_failure(
                "migration " + std::to_string(version) +
                " was previously applied but is missing in the resolved migrations");
        }
    }
    for (const auto& migration : sequence) {
        auto found = recorded->find(migration.version);
        if (found != recorded->end()) {
            const auto& stored = found->second;
            if (stored.size() != migration.checksum.size() ||
                std::memcmp(stored.data(), migration.checksum.data(), stored.size()) != 0) {
                return store_failure("migration " + std::to_string(migration.version) +
                                     " was previously applied but has been modified");
            }
            continue;
        }
        if (auto applied = apply(*connection, migration); !applied) return applied;
    }
    return {};
}
