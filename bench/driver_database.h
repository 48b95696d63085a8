#pragma once
// A driver's workspace database in a fresh temporary directory, opened through the migrations
// as the program opens it.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "driver_support.h"
#include "store/open_database.h"

namespace bench {

struct FreshDatabase {
    std::filesystem::path dir;
    OpenDatabase database;
};

// Names the run `name`, makes <temporary directory>/<prefix><pid> anew and opens tavrin.db in
// it; a failed open ends the run.
inline FreshDatabase open_fresh_database(const std::string& name, const std::string& prefix) {
    const auto dir =
        std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()));
    driver_run() = {name, dir};
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto database = open_local_database(dir / "tavrin.db");
    if (!database) fail("open failed: " + database.error().text());
    return {dir, std::move(*database)};
}

}  // namespace bench
