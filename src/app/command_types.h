#pragma once
// What a command body is: it takes the call's parsed argument object and the shared state, and
// answers compact JSON text or the user's error text.
#include <nlohmann/json.hpp>
#include <string>
#include <tl/expected.hpp>

using CommandResult =
    tl::expected<std::string /*compact JSON answer text*/, std::string /*error text*/>;

struct AppState;

using CommandBody = CommandResult (*)(const nlohmann::json& args, AppState& state);
