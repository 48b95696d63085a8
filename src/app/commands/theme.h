#pragma once
// The theme colour, read and saved inline on the calling thread: the file work is small.
#include "app/command_row.h"
#include "app/commands/arguments.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<AnswerText> read_theme_color(const NoArgs& args, AppState& state);
BodyResult<Null> save_theme_color(const ColorArgs& args, AppState& state);

}  // namespace commands
