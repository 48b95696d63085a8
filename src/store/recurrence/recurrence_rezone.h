#pragma once
// Moving the enabled recurrence templates to a new workspace zone from the next day on, inside
// the transaction of the zone change that confirmed them.
#include <optional>
#include <string_view>
#include <vector>

#include "payload/record.h"
#include "store/store_error.h"

class Connection;

// Every enabled, undeleted template of the owner outside a deleted project gets a
// rule version at tomorrow (the date of `occurred_at` in `time_zone`, plus one) that carries the
// rule in force there into the new zone, every later version the new zone, and the template the
// zone and a new version. The templates must be exactly `expected` (absent counts as none), in
// any order, else "STATE_CONFLICT" before any write. Occurrence tasks are never touched. The
// caller owns the transaction and rolls it back on any failure.
StoreResult<void> rezone_recurrence_templates(
    Connection& connection, std::string_view owner_id, std::string_view time_zone,
    std::string_view occurred_at, const std::optional<std::vector<payload::VersionPair>>& expected);
