#pragma once
// The AI planner bodies.
#include <optional>

#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/ai/ai_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<AnswerText> ai_gateway_request(const AiRequestArgs& args, AppState& state);
BodyResult<std::optional<AiApplyReceipt>> ai_receipt(const OperationIdArgs& args, AppState& state);
BodyResult<AnswerText> ai_project_snapshot(const ProjectIdArgs& args, AppState& state);
BodyResult<AiApplyReceipt> ai_apply(const CommandArg<AiApplyCommand>& args, AppState& state);
BodyResult<Null> ai_undo(const AiUndoArgs& args, AppState& state);

}  // namespace commands
