#pragma once
// The shared state registered under "preferences": the path of "appearance.json" and the lock
// that serialises reads and writes of that file.
#include <filesystem>
#include <mutex>

struct ThemePreferences {
    std::filesystem::path file;
    std::mutex lock;
};
