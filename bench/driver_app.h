#pragma once
// A driver's program on a fresh temporary directory: the application set up as at start, and its
// workspace database opened through the shared handle.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "driver_support.h"
#include "store/database_handle.h"

namespace bench {

struct DriverApp {
    std::unique_ptr<AppState> state;
    OpenDatabase* database = nullptr;
};

// Names the run `name`, makes <temporary directory>/<prefix><pid> anew, sets the application up in
// it and opens the database; any failure ends the run.
inline DriverApp start_driver_app(const std::string& name, const std::string& prefix) {
    const auto root =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    driver_run() = {name, root};
    std::filesystem::remove_all(root);
    auto started = setup_app(AppDirectories{root / "data", root / "logs"});
    if (!started) fail("setup: " + started.error());
    DriverApp app{std::move(*started), nullptr};
    auto database = database_handle(app.state->database);
    if (!database) fail("open: " + database.error().text());
    app.database = *database;
    return app;
}

// Runs `job` as a job on a command worker and waits for it through a promise, as
// `dispatch_and_wait` waits for a command. A baseline run this way is the floor of a command
// timed through the dispatcher: the same plain work, plus the hop off the calling thread and
// back that every command makes.
inline void run_on_command_worker(AppState& state, const std::function<void()>& job) {
    std::promise<void> answered;
    auto answer = answered.get_future();
    state.command_pool.submit([&] {
        job();
        answered.set_value();
    });
    answer.get();
}

// The floor row under a command's row: the median of the baseline run on a command worker.
inline void print_worker_floor(double ours_ms, const std::vector<double>& floor_ms,
                               double target) {
    const double floor = percentile(floor_ms, 0.5);
    std::printf("| floor: the baseline run on a command worker, answered back through a promise "
                "| %.3f ms | - | - | - | ours / floor %.2f | <= %.1f | %s |\n",
                floor, ours_ms / floor, target, ours_ms / floor > target ? "OVER" : "ok");
}

}  // namespace bench
