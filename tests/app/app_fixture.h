#pragma once
// A temporary home for one test: the application data and log directories under a fresh
// directory, and the core's state set up over them without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "store/file_bytes.h"
#include "store/store_fixture.h"

using TempDirectory = store_test::TempDir;

// Writes a file, creating its directory first.
inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    write_file_bytes(file, bytes);
}

// The application data directory "data" and the log directory "logs" under a temporary
// directory; `start()` runs the setup step over them (nothing is created by it).
class AppFixture : public ::testing::Test {
  protected:
    AppDirectories directories() const {
        return AppDirectories{home_.path() / "data", home_.path() / "logs"};
    }

    AppState& start() {
        auto ready = setup_app(directories());
        EXPECT_TRUE(ready.has_value()) << (ready ? "" : ready.error());
        state_ = std::move(*ready);
        return *state_;
    }

    TempDirectory home_;
    std::unique_ptr<AppState> state_;
};
