#pragma once
// The shared state registered under "database": the workspace database file, the storage-error
// log, and the one-time cell that holds the open database once the first command has opened it.
#include <filesystem>
#include <memory>
#include <mutex>

struct OpenDatabase;  // the open workspace database (store core)

struct LocalDatabase {
    std::filesystem::path database_file;
    std::filesystem::path log_file;  // "storage-errors.jsonl" in the log directory
    std::mutex log_lock;             // serialises appends to the log file

    // One-time initialisation cell: one opener at a time; a failed open leaves it empty so the
    // next request tries again from scratch.
    std::mutex open_lock;
    std::shared_ptr<OpenDatabase> open;
};
