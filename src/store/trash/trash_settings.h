#pragma once
// The owner's recovery window: how many days an open trash batch stays restorable, counted from
// its `recovery_started_at`. The window is applied when a batch is read or restored, never stored
// per batch, so a change moves the deadline of every open batch.
#include <cstdint>
#include <string_view>

#include "payload/record.h"
#include "store/store_error.h"
#include "store/trash/trash_payloads.h"

class Connection;

// The window and the version of its row; (30, 0) while the owner has no row.
struct TrashSettingsView {
    std::int64_t recovery_days = 30;
    std::int64_t version = 0;
    static const payload::RecordDesc& record_desc();
};

StoreResult<TrashSettingsView> read_trash_settings(Connection& connection,
                                                   std::string_view owner_id);

// The "settings" action: 1 to 3650 days ("USER:" sentence otherwise), under the version the
// client read ("STATE_CONFLICT" otherwise). The first row gets version 1, each later save one
// more, also when the number stays.
StoreResult<void> save_trash_settings(Connection& connection, std::string_view owner_id,
                                      const TrashSettings& settings);
