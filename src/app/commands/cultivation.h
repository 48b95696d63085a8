#pragma once
// The cultivation bodies: the snapshot of stages, goal, packages and rewards, and the command
// that sets a goal, keeps a wish, breaks through or claims a reward.
#include "app/command_row.h"
#include "store/cultivation/cultivation_payloads.h"

// The bodies are named as their commands.
namespace commands {

// Failures answer their text unchanged and are never logged.
BodyResult<AnswerText> cultivation_snapshot(const NoArgs& args, AppState& state);

// Failures answer finished sentences and are never logged; a database text becomes the retry
// sentence.
BodyResult<Null> cultivation_command(const CommandArg<CultivationCommand>& args, AppState& state);

}  // namespace commands
