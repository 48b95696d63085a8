#pragma once
// The 65 named commands of the page: name, whether the dispatcher answers it on the calling
// thread (inline) or starts it as a task, and its body.
#include <cstddef>
#include <span>
#include <string_view>

#include "app/command_types.h"

struct CommandSpec {
    std::string_view name;
    bool is_inline;
    CommandBody body;
};

inline constexpr std::size_t kShortestCommandName = 7;
inline constexpr std::size_t kLongestCommandName = 23;

std::span<const CommandSpec> command_table();

// The names of exactly this length (empty outside 7..23 bytes, and for 22).
std::span<const CommandSpec> commands_of_length(std::size_t length);

// Exact, case-sensitive byte match: one branch on the length, then fixed comparisons with the
// names of that length. Allocates nothing. Null for an unknown name.
const CommandSpec* select_command(std::string_view name);
