#pragma once
// The account bodies that run today: the status of the signed-in account and the restart.
#include "app/command_row.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<AnswerText> account_status(const NoArgs& args, AppState& state);
// Success means the shell has taken the restart over; its row leaves the call unanswered.
BodyResult<Null> account_restart(const NoArgs& args, AppState& state);

}  // namespace commands
