#pragma once
// The binding of this workspace to one sync service, one account on it and one device: made by
// the first sync pass and never changed, so that a workspace is never mixed with another
// account's data or synced under two identities.
#include <string>

#include "store/open_database.h"
#include "store/store_error.h"

struct LanBinding {
    std::string endpoint;  // the service's base address, without a trailing "/"
    std::string remote_owner;
    std::string device_id;
};

// In one transaction: true when the workspace is bound to exactly `wanted` (each value compared
// byte for byte) or was bound to nothing and now is; false, with nothing written, when it is
// bound to another service, account or device.
StoreResult<bool> bind_workspace(OpenDatabase& database, const LanBinding& wanted);
