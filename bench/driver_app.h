#pragma once
// A driver's program on a fresh temporary directory: the application set up as at start, and its
// workspace database opened through the shared handle.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "driver_support.h"
#include "platform/process_defaults.h"
#include "store/database_handle.h"

namespace bench {

struct DriverApp {
    std::unique_ptr<AppState> state;
    OpenDatabase* database = nullptr;
};

// Names the run `name`, makes <temporary directory>/<prefix><pid> anew, sets the application up in
// it and opens the database; any failure ends the run. The run takes the program's own process
// settings first (one allocator heap for all threads above all), so that a command timed through
// the dispatcher costs what it costs in the program.
inline DriverApp start_driver_app(const std::string& name, const std::string& prefix) {
    apply_process_defaults();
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

// One empty job's round trip to a command worker and back, answered through a promise as
// `dispatch_and_wait` answers a command: what any command pays on top of its own work, in ms.
inline double command_round_trip_ms(AppState& state) {
    const auto start = Clock::now();
    std::promise<void> answered;
    auto answer = answered.get_future();
    state.command_pool.submit([&answered] { answered.set_value(); });
    answer.get();
    return elapsed_ms(start);
}

// `count` round trips, their times added to `out` when `record`.
inline void time_round_trips(AppState& state, int count, bool record, std::vector<double>& out) {
    for (int i = 0; i < count; ++i) {
        const double took = command_round_trip_ms(state);
        if (record) out.push_back(took);
    }
}

// The floor row of a command timed through the dispatcher against a baseline on the calling
// thread: the baseline plus the median empty round trip (`hops`), which no plain statement pays.
inline void print_round_trip_floor(double ours_ms, double baseline_ms,
                                   const std::vector<double>& hops, double target) {
    const double hop = percentile(hops, 0.5), floor = baseline_ms + hop;
    std::printf("| floor: the baseline + a command's empty round trip to a worker and back "
                "(%.3f ms) | %.3f ms | - | - | - | ours / floor %.2f | <= %.1f | %s |\n",
                hop, floor, ours_ms / floor, target, ours_ms / floor > target ? "OVER" : "ok");
}

}  // namespace bench
