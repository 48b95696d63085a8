#pragma once
// The read of `productivity_snapshot`: the owner's whole personal workspace in one read
// transaction. Each list row is one JSON object built by the database and read into a value;
// the answer object holds the eight lists and the version-11 migration report.
#include <string_view>

#include "payload/json_value.h"
#include "store/store_error.h"

struct OpenDatabase;

// Keys "settings", "tasks", "projects", "sections", "labels", "days", "legacyPlans", "events"
// (arrays) and "migrationReport" (text). Fails with a database text, among them the "no rows"
// text when the version-11 report row is missing, or the JSON reader's text.
StoreResult<payload::Json> read_productivity_snapshot(OpenDatabase& database);
