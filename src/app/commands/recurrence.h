#pragma once
// The recurrence bodies: the template list, the preview of a rule edit, and the template writes.
#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/recurrence/recurrence_payloads.h"
#include "store/recurrence/recurrence_snapshot.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<RecurrenceSnapshot> recurrence_snapshot(const NoArgs& args, AppState& state);
BodyResult<RecurrenceEditPreview> recurrence_edit_preview(const RecurrenceActionArgs& args,
                                                          AppState& state);
BodyResult<Null> recurrence_command(const CommandArg<RecurrenceCommand>& args, AppState& state);

}  // namespace commands
