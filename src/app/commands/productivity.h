#pragma once
// The productivity write (focus sessions and the like); its snapshot is not built yet.
#include "app/command_row.h"
#include "store/productivity/productivity_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<Null> productivity_command(const CommandArg<ProductivityCommand>& args, AppState& state);

}  // namespace commands
