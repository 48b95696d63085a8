#pragma once
// The read of `content_snapshot`: everything the content side keeps for the owner, in one
// consistent picture. Each list holds one JSON object text per row, written once from the row's
// columns and then into the answer as it stands: the journal alone can hold tens of thousands of
// rows, each with its payload.
#include <cstddef>
#include <string_view>
#include <vector>

#include "payload/json_text.h"
#include "store/store_error.h"

struct OpenDatabase;

struct ContentSnapshot {
    std::vector<payload::JsonText> captures;
    std::vector<payload::JsonText> records;
    std::vector<payload::JsonText> tasks;
    std::vector<payload::JsonText> contexts;
    std::vector<payload::JsonText> events;
    std::vector<payload::JsonText> resolutions;
    static const payload::RecordDesc& record_desc();
    // The rows' texts with a separator each, and room for the keys and brackets.
    std::size_t text_size_hint() const;
};

// The six lists in one read transaction; a row with a text that is not valid UTF-8
// is null in its list.
StoreResult<ContentSnapshot> read_content_snapshot(OpenDatabase& database);
