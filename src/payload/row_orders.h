#pragma once
// Row rules of the sync mirror that need no database: the primary-key columns of a table from
// its column description, and the parse of the mirror's kept local copies.
#include <optional>
#include <span>
#include <string>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "payload/json_value.h"

namespace payload {

// One column as the table description lists it.
struct ColumnInfo {
    std::string name;
    std::string declared_type;
    bool not_null = false;
    std::optional<std::string> default_value;
    int primary_key_position = 0;  // 0 outside the key
};

// The names of the key columns, in the order of the description.
std::vector<std::string> primary_key_columns(std::span<const ColumnInfo> columns);

struct LocalCopyRow {
    std::string id;
    std::optional<std::string> local_data;
};

// (id, value) for every row with a local copy, ordered by id; the first text that does not read
// as one JSON value (blanks around it allowed) fails the whole load with the reader's message.
tl::expected<std::vector<std::pair<std::string, Json>>, std::string> parse_local_copies(
    std::span<const LocalCopyRow> rows);

}  // namespace payload
