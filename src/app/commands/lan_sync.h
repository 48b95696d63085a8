#pragma once
// The sync status and the older capture-text sync: the status the sync task last published, the
// capture conflicts, settling one, and editing a capture's raw text. Every failure text reaches
// the page unchanged and nothing is logged (a failed database open logs itself).
#include "app/command_row.h"
#include "app/commands/arguments.h"

// The bodies are named as their commands.
namespace commands {

// A copy of the runtime's status, taken under its read lock; no database is read.
BodyResult<AnswerText> lan_sync_status(const NoArgs& args, AppState& state);

BodyResult<AnswerText> lan_sync_conflicts(const NoArgs& args, AppState& state);

BodyResult<Null> lan_sync_resolve(const LanSyncResolveArgs& args, AppState& state);

BodyResult<Null> lan_capture_edit(const LanCaptureEditArgs& args, AppState& state);

}  // namespace commands
