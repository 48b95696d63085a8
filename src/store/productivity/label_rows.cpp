#include "store/productivity/label_rows.h"

namespace {
using nlohmann::json;
}  // namespace

std::vector<json> label_json(std::vector<LabelRow> rows) {
    std::vector<json> out;
    out.reserve(rows.size());
    for (auto& row : rows)
        out.push_back({{"id", std::move(row.id)}, {"name", std::move(row.name)}});
    return out;
}
