#pragma once
// Writing a backup: a complete copy of the open database in "backups" beside the database file.
#include <filesystem>
#include <string>
#include <string_view>

#include "store/private_files.h"
#include "store/store_error.h"

class Database;

// Writes "<database_dir>/backups/<UTC %Y%m%dT%H%M%S>-<label>-<v4 uuid>.db" with "VACUUM INTO"
// as a job of its own (never inside a transaction) and returns its path. The copy is written to
// a temporary name that does not end in ".db" and renamed on success, so a failed backup never
// looks like one; the temporary file is removed on failure. A directory flush that fails after
// the rename does not fail the backup: it is carried in the answer's `unflushed`.
StoreResult<PlacedFile> write_backup(Database& pool, const std::filesystem::path& database_dir,
                                     std::string_view label);
