#pragma once
// The cultivation bodies: the snapshot of stages, goal, packages and rewards.
#include "app/command_row.h"

// The bodies are named as their commands.
namespace commands {

// Failures answer their text unchanged and are never logged.
BodyResult<AnswerText> cultivation_snapshot(const NoArgs& args, AppState& state);

}  // namespace commands
