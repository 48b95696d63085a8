#include "store/row_texts.h"

#include "payload/payload.h"

namespace {
using nlohmann::json;
}  // namespace

StoreResult<std::vector<json>> parse_row_texts(std::vector<std::string> texts) {
    return parse_row_texts_checked(std::move(texts));
}

std::vector<json> parse_row_texts_or_null(std::vector<std::string> texts) {
    std::vector<json> values;
    values.reserve(texts.size());
    for (const auto& text : texts) {
        auto value = payload::parse_json_text(text);
        values.push_back(value ? std::move(*value) : json(nullptr));
    }
    return values;
}

StoreResult<std::vector<json>> parse_row_texts_checked(std::vector<std::string> texts) {
    std::vector<json> values;
    values.reserve(texts.size());
    for (const auto& text : texts) {
        auto value = payload::parse_json_text(text);
        if (!value) return store_failure(std::move(value.error()));
        values.push_back(std::move(*value));
    }
    return values;
}
