#pragma once
// The background sync task: one thread for the life of the process.
#include <filesystem>

struct AppState;

// Starts the task once, with the path of the pairing file ("lan-sync.dpapi") of the profile
// directory. The task reaches the "database" and "runtime" state through `app`; the thread is
// kept in `app.sync_task`, which stops it when the state goes away.
void start_lan_sync_task(AppState& app, std::filesystem::path pairing_file);
