#pragma once
// The shared state registered under "runtime": the current sync status, replaced by the
// background sync task after each pass and read by `lan_sync_status`, and the pairing file the
// task reads, fixed at start.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <shared_mutex>

struct LanRuntime {
    std::filesystem::path pairing_file;
    mutable std::shared_mutex lock;
    nlohmann::json status = nlohmann::json{{"state", "starting"}};
};
