#pragma once
// The task edit of the day task editor: rename and move, and its undo.
#include "app/command_row.h"
#include "store/edit/edit_payloads.h"
#include "store/planning/planning_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<PlanItemView> edit_task(const CommandArg<EditTaskCommand>& args, AppState& state);

}  // namespace commands
