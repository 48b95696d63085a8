#pragma once
// The command table: the 65 named commands of the page, one row each (see app/command_row.h).
// It is the only list of commands; the dispatcher, the argument checks and the page's generated
// types all read it.
#include <cstddef>
#include <span>
#include <string_view>

#include "app/command_row.h"

inline constexpr std::size_t kShortestCommandName = 7;
inline constexpr std::size_t kLongestCommandName = 23;

// The rows in the table's order, grouped by feature.
std::span<const CommandRow> command_table();

// The rows whose names have exactly this length (empty outside 7..23 bytes, and for 22).
std::span<const CommandRow* const> commands_of_length(std::size_t length);

// Exact, case-sensitive byte match: one branch on the length, then fixed comparisons with the
// names of that length. Allocates nothing. Null for an unknown name.
const CommandRow* select_command(std::string_view name);
