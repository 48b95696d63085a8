#pragma once
// Opening the workspace database: create the file when missing, check a file that holds data,
// back it up before pending migrations, migrate, make the auxiliary indexes the hot reads need
// (store/auxiliary_indexes.h) and the checks that count live children only
// (store/auxiliary_triggers.h), and make sure the one local profile exists.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/migrations.h"
#include "store/store_error.h"

// OpenDatabase: the one open connection (the pool of one, behind its arrival-order lock) with
// the identities every query of the workspace binds. There is one per process, held by the
// LocalDatabase cell once the first command has opened it.
struct OpenDatabase {
    std::shared_ptr<Database> pool;
    std::string owner_id;   // the owner key every store query filters by
    std::string device_id;  // this installation's identity
};

// Opens `file` with the embedded migrations. Failure texts: the operating system's ("(os error
// N)"), SQLite's ("(code: N)"), "DATABASE_CORRUPT" (optionally ": " and SQLite's text), "Missing
// database directory", the backup writer's, or the migrator's (holding "migration").
StoreResult<OpenDatabase> open_local_database(const std::filesystem::path& file);

// The same over another migration sequence (tests), whose last version counts as the newest.
StoreResult<OpenDatabase> open_local_database(const std::filesystem::path& file,
                                              const std::vector<Migration>& sequence);

// The text of an open that failed because the quick-check statement itself failed: damage
// ("(code: 11)" or "malformed") becomes "DATABASE_CORRUPT: " and the text; anything else stays.
std::string quick_check_failure_text(const std::string& statement_error);
