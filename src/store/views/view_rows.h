#pragma once
// The saved-view rows as the page reads them.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/store_error.h"

struct SavedViewRow {
    std::string id;
    std::string name;
    std::string query_json;
    bool is_followed = false;
    std::int64_t version = 0;
};

// {id, name, query (query_json parsed), followed, version} per row; the first query_json that
// is not valid JSON fails the whole list with the reader's message.
StoreResult<std::vector<nlohmann::json>> saved_view_json(std::vector<SavedViewRow> rows);
