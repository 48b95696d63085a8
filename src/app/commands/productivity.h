#pragma once
// The productivity write (focus sessions and the like) and the workspace snapshot the screens read.
#include "app/command_row.h"
#include "store/productivity/productivity_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<AnswerText> productivity_snapshot(const NoArgs& args, AppState& state);
BodyResult<Null> productivity_command(const CommandArg<ProductivityCommand>& args, AppState& state);

}  // namespace commands
