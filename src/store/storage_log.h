#pragma once
// The storage-error log "storage-errors.jsonl": one classified JSON line per failed store
// operation, written to the file and to standard error. Never throws.
//
// The line carries the stage, the operation id, a category and the SQLite / operating-system
// codes found in the error text, never the text itself (it may hold user data or secrets).
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.h"

struct LocalDatabase;

void log_storage_error(LocalDatabase& database, std::string_view stage,
                       std::optional<std::string_view> operation_id, std::string_view error_text);

// The compact record of one failure at time `at`, without the line feed.
std::string storage_error_line(std::string_view stage, std::optional<std::string_view> operation_id,
                               std::string_view error_text, Instant at);

// RFC 3339 in UTC with "+00:00" and a fraction of 0, 3, 6 or 9 digits, as short as exact.
std::string format_log_time(Instant at);
