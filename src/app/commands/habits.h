#pragma once
// The habit bodies: the week snapshot of every habit and the habit writes.
#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/habits/habit_payloads.h"
#include "store/habits/habit_snapshot.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<HabitSnapshot> habit_snapshot(const DateArgs& args, AppState& state);
BodyResult<Null> habit_command(const CommandArg<HabitCommand>& args, AppState& state);

}  // namespace commands
