#pragma once
// What a command answers: compact JSON answer text, or the text of its failure.
#include <nlohmann/json.hpp>
#include <string>
#include <tl/expected.hpp>

using CommandResult =
    tl::expected<std::string /*compact JSON answer text*/, std::string /*error text*/>;

struct AppState;
