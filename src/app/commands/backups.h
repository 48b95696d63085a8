#pragma once
// Backups of the workspace database: list, create, restore. Their failures are fixed sentences
// answered as they are.
#include <string>
#include <vector>

#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/backup_list.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<std::vector<BackupEntry>> backup_list(const NoArgs& args, AppState& state);
BodyResult<std::string> backup_create(const NoArgs& args, AppState& state);
BodyResult<AnswerText> backup_restore(const NameArgs& args, AppState& state);

}  // namespace commands
