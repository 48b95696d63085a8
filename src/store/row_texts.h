#pragma once
// The JSON texts a query returns (built by the database's json_object), parsed one value per
// text, in order.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/store_error.h"

// Every text is valid JSON (built by the database's json_object); a text that is not fails the
// read with the JSON reader's message.
StoreResult<std::vector<nlohmann::json>> parse_row_texts(std::vector<std::string> texts);

// A text that is not valid JSON gives null in its place.
std::vector<nlohmann::json> parse_row_texts_or_null(std::vector<std::string> texts);

// The first text that is not valid JSON fails the whole list with the JSON reader's message.
StoreResult<std::vector<nlohmann::json>> parse_row_texts_checked(std::vector<std::string> texts);
