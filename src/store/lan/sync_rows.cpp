#include "store/lan/sync_rows.h"

namespace {
using nlohmann::json;
}  // namespace

std::vector<json> capture_conflict_json(std::vector<CaptureConflictRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows) {
        json remote;
        if (row.remote) {
            auto parsed = payload::parse_json_text(*row.remote);
            if (parsed) remote = std::move(*parsed);
        }
        out.push_back({{"id", std::move(row.id)},
                       {"localText", std::move(row.raw_text)},
                       {"remote", remote}});
    }
    return out;
}
