#pragma once
// The saved-view bodies: the catalogue read and the saved-view write.
#include "app/command_row.h"
#include "store/views/view_catalog.h"
#include "store/views/view_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<ViewCatalog> view_snapshot(const NoArgs& args, AppState& state);
BodyResult<Null> view_command(const CommandArg<ViewCommand>& args, AppState& state);

}  // namespace commands
