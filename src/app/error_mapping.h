#pragma once
// The shared mapping of a failed store operation to the sentence a command answers: every
// failure is logged first, then exactly "STATE_CONFLICT" becomes the refresh sentence and every
// other text the retry sentence.
#include <optional>
#include <string>
#include <string_view>

struct LocalDatabase;

std::string map_command_error(LocalDatabase& database, std::string_view stage,
                              std::optional<std::string_view> operation_id, std::string error);
