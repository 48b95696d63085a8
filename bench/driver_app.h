#pragma once
// A driver's program on a fresh temporary directory: the application set up as at start, and its
// workspace database opened through the shared handle.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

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

}  // namespace bench
