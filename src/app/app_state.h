#pragma once
// The shared state of the running application: the four states the command bodies take by
// name, the application handle, and the threads that serve the command tasks and the sync task.
#include <filesystem>
#include <memory>
#include <string>
#include <tl/expected.hpp>

#include "accounts/account_state.h"
#include "lan_sync/lan_runtime.h"
#include "runtime/thread_pool.h"
#include "shell/shell_handle.h"
#include "store/local_database.h"
#include "theme_preferences/theme_preferences.h"

// An answer crosses to the page as one script string, which the engine copies several times
// and cannot hold past about 2 GiB; the ASCII form it crosses in is up to three times the
// UTF-8 text. A quarter of a gibibyte stays far from both and holds any workspace a person
// keeps (a 100,000-task snapshot is about 60 MB).
inline constexpr std::size_t kAnswerByteLimit = std::size_t{256} << 20;

struct AppState {
    ThemePreferences preferences;  // "preferences"
    AccountState accounts;         // "accounts"
    LocalDatabase database;        // "database"
    LanRuntime runtime;            // "runtime"
    ShellHandle* app = nullptr;    // "app": none when the core runs without a window
    // The largest answer text handed to the page; a larger one is refused (see the dispatcher).
    std::size_t answer_byte_limit = kAnswerByteLimit;

    // Declared last so that they stop first: no task outlives the state it uses.
    ThreadPool command_pool;
    ThreadPool network_pool{2};  // the commands that wait on a service
    BackgroundThread sync_task;
};

struct AppDirectories {
    std::filesystem::path app_data;  // $XDG_DATA_HOME/com.tavrin.desktop
    std::filesystem::path logs;      // $XDG_STATE_HOME/com.tavrin.desktop/logs
};

// The setup step: reads the active account, chooses the profile directory and the database
// file, fills "preferences", "accounts", "database" and "runtime" in that order and starts the
// background sync task. Opens no database, reads no preference, creates no directory.
// Tests and benchmarks call it with temporary directories and no shell.
tl::expected<std::unique_ptr<AppState>, std::string> setup_app(const AppDirectories& directories,
                                                               ShellHandle* app = nullptr);
