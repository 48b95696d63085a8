#pragma once
// The entity mirror seen from the page: every local entity, the blocked entity operations that
// wait for the user's decision, carrying out that decision, and the page's own edit of one
// strategy, decision or focus record. Every failure text reaches the
// page unchanged and nothing is logged (a failed database open logs itself).
#include <vector>

#include "app/command_row.h"
#include "app/commands/arguments.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<std::vector<Entity>> lan_entity_snapshot(const NoArgs& args, AppState& state);

BodyResult<AnswerText> lan_entity_conflicts(const NoArgs& args, AppState& state);

BodyResult<Null> lan_entity_resolve(const LanEntityResolveArgs& args, AppState& state);

BodyResult<Null> lan_entity_edit(const LanEntityEditArgs& args, AppState& state);

}  // namespace commands
