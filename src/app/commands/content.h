#pragma once
// The content bodies: the content side's one read and its one write.
#include "app/command_row.h"
#include "store/content/content_payloads.h"
#include "store/content/content_snapshot.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<ContentSnapshot> content_snapshot(const NoArgs& args, AppState& state);
BodyResult<Null> content_command(const CommandArg<ContentCommand>& args, AppState& state);

}  // namespace commands
