#pragma once
// The view bodies: the catalogue read, the saved-view write and the search.
#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/views/view_catalog.h"
#include "store/views/view_payloads.h"
#include "store/views/view_query.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<ViewCatalog> view_snapshot(const NoArgs& args, AppState& state);
BodyResult<Null> view_command(const CommandArg<ViewCommand>& args, AppState& state);
BodyResult<ViewQueryResult> view_query(const ViewQueryArgs& args, AppState& state);

}  // namespace commands
