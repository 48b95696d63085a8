#pragma once
// A temporary home for one test: the application data and log directories under a fresh
// directory, and the core's state set up over them without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "app/app_state.h"

class TempDirectory {
  public:
    TempDirectory() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("tavrin-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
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
