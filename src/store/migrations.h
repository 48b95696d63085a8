#pragma once
// The schema migrations of the workspace database and the migrator that applies them.
//
// Each migration is one file src/store/migrations/NNNN_<description>.sql, embedded byte for byte
// at build time (cmake/migrations.cmake). NNNN is the version, four digits with leading zeros; the
// description is the rest of the name with every "_" read as a blank, so "0006_task_details.sql"
// is version 6 with the description "task details". Versions need not be contiguous. The checksum
// is the SHA-384 of the file's exact bytes (the files are marked -text in .gitattributes), so any
// edit of an applied file, line ends and comments included, makes a database refuse to open.
// To add a migration, drop the next file into the folder and re-run the build.
//
// The migrator records what it applied in `_schema_migrations` and checks, in this order: no row
// with `success` false; every recorded version known; every recorded checksum equal; then it
// applies each unrecorded migration in its own deferred transaction, with its row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_error.h"

class Database;

using MigrationChecksum = std::array<std::uint8_t, 48>;

struct Migration {
    std::int64_t version = 0;
    std::string description;
    std::string sql;
    MigrationChecksum checksum{};
};

// The table the build generates from the migration files (file name order).
struct EmbeddedMigrationFile {
    std::int64_t version;
    const char* description;
    const char* sql;
    std::size_t size;
};
extern const EmbeddedMigrationFile embedded_migration_files[];
extern const std::size_t embedded_migration_file_count;

MigrationChecksum migration_checksum(std::string_view sql);

// The embedded sequence in ascending version order.
const std::vector<Migration>& embedded_migrations();

// The version of the last embedded migration.
std::int64_t latest_schema_version();

// Runs the migrator over `sequence` (ascending versions) on one connection of `database`.
// Every failure text holds "migration" and, where one migration is concerned, its version.
StoreResult<void> run_migrations(Database& database, const std::vector<Migration>& sequence);

// Test helpers: the embedded sequence up to and including `last_version`, and a migration made
// from text (its checksum computed), for modified sequences.
std::vector<Migration> migrations_through(std::int64_t last_version);
Migration make_migration(std::int64_t version, std::string description, std::string sql);
