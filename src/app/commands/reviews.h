#pragma once
// The review bodies: the project checks with the weekly reviews, and the review writes.
#include "app/command_row.h"
#include "store/reviews/review_payloads.h"
#include "store/reviews/review_snapshot.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<ReviewSnapshot> review_snapshot(const NoArgs& args, AppState& state);
BodyResult<Null> review_command(const CommandArg<ReviewCommand>& args, AppState& state);

}  // namespace commands
