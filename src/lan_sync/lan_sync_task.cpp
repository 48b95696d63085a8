#include "lan_sync/lan_sync_task.h"

#include <chrono>

#include "app/app_state.h"

void start_lan_sync_task(AppState& app, std::filesystem::path pairing_file) {
    app.sync_task.start([pairing_file = std::move(pairing_file)](BackgroundThread& self) {
        // No sync pass yet: the task only lives, and the status stays {"state":"starting"}.
        while (self.sleep_for(std::chrono::hours(1))) {
        }
    });
}
