#pragma once
// The recurrence bodies: the template writes.
#include "app/command_row.h"
#include "store/recurrence/recurrence_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<Null> recurrence_command(const CommandArg<RecurrenceCommand>& args, AppState& state);

}  // namespace commands
