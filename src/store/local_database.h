#pragma once
// The shared state registered under "database": the workspace database file, the storage-error
// log, and the one-time cell that holds the open database once the first command has opened it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

struct OpenDatabase;  // the open workspace database (store core)

// LocalDatabase: the registered state, with its one-time cell. It is made at setup, before
// any database is open, and lives as long as the application; the cell fills at most once.
struct LocalDatabase {
    std::filesystem::path database_file;
    std::filesystem::path log_file;  // "storage-errors.jsonl" in the log directory
    std::mutex log_lock;             // serialises appends to the log file

    // One-time initialisation cell (store/database_handle.h): one opener at a time, served in
    // arrival order by tickets under `open_lock`; a failed open leaves it empty so the next
    // request tries again from scratch. Once `opened` is set, `open` never changes and is read
    // without the lock.
    std::mutex open_lock;
    std::condition_variable open_turn;
    std::uint64_t next_open_ticket = 0;
    std::uint64_t serving_open_ticket = 0;
    std::atomic<bool> opened{false};
    std::shared_ptr<OpenDatabase> open;
};
