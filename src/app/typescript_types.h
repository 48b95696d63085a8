#pragma once
// The page's command types as TypeScript text, from a table of command rows and the payload
// records they name: every command's argument keys and types, what it answers, and each named
// record and tagged action once, in order of first use.
#include <span>
#include <string>

#include "app/command_row.h"

std::string command_types_text(std::span<const CommandRow> rows);
