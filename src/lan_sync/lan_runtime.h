#pragma once
// The shared state registered under "runtime": the current sync status, replaced by the
// background sync task after each pass and read by `lan_sync_status`.
#include <nlohmann/json.hpp>
#include <shared_mutex>

struct LanRuntime {
    mutable std::shared_mutex lock;
    nlohmann::json status = nlohmann::json{{"state", "starting"}};
};
