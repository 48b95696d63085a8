/*
 * Turns saved-view rows into JSON objects in the order given, embedding each stored query as a
 * nested value and not as a string.
 */
#include "store/views/view_rows.h"

#include "payload/payload.h"

namespace {
using nlohmann::json;
}  // namespace

StoreResult<std::vector<json>> saved_view_json(std::vector<SavedViewRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        auto query = payload::parse_json_text(row.query_json);
        if (!query) return store_failure(std::move(query.error()));
        // Each element is a pair that starts with a string, so nlohmann builds an object here and
        // not an array.
        out.push_back({{"id", std::move(row.id)},
                       {"name", std::move(row.name)},
                       {"query", std::move(*query)},
                       {"followed", row.is_followed},
                       {"version", row.version}});
    }
    return out;
}
