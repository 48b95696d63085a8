#pragma once
// The storage-error log "storage-errors.jsonl": one classified JSON line per failed store
// operation, written to the file and to standard error. Never throws.
#include <optional>
#include <string_view>

struct LocalDatabase;

void log_storage_error(LocalDatabase& database, std::string_view stage,
                       std::optional<std::string_view> operation_id, std::string_view error_text);
