#pragma once
// The account bodies: the status of the signed-in account, the restart, signing in and out,
// the password change and the release check.
#include "app/command_row.h"
#include "app/commands/arguments.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<AnswerText> account_status(const NoArgs& args, AppState& state);
// Success means the shell has taken the restart over; its row leaves the call unanswered.
BodyResult<Null> account_restart(const NoArgs& args, AppState& state);
// Both wait on the account service: they run on the network commands' own workers.
BodyResult<AnswerText> app_release_check(const NoArgs& args, AppState& state);
BodyResult<Null> app_release_open(const UrlArgs& args, AppState& state);
// They wait on the account service too; each wipes the passwords of its arguments.
BodyResult<Null> account_authenticate(LoginArgs& args, AppState& state);
BodyResult<Null> account_change_password(PasswordChangeArgs& args, AppState& state);
BodyResult<Null> account_logout(const NoArgs& args, AppState& state);

}  // namespace commands
