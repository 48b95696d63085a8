#pragma once
// The trash bodies: the trash with its open batches, and the trash writes.
#include "app/command_row.h"
#include "store/trash/trash_payloads.h"
#include "store/trash/trash_snapshot.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<TrashSnapshot> trash_snapshot(const NoArgs& args, AppState& state);
BodyResult<Null> trash_command(const CommandArg<TrashCommand>& args, AppState& state);

}  // namespace commands
