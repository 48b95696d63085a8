#include "app/commands/accounts.h"

#include "accounts/account_service.h"
#include "accounts/account_state.h"
#include "accounts/release.h"
#include "app/app_state.h"
#include "payload/json_writer.h"

namespace commands {

BodyResult<AnswerText> account_status(const NoArgs&, AppState& state) {
    return AnswerText{payload::write_json(account_status_json(
        state.accounts.active, state.accounts.default_base_url, state.accounts.unreadable_file))};
}

BodyResult<Null> account_restart(const NoArgs&, AppState& state) {
    if (state.app == nullptr) {
        return answer_as_given(
            std::string("state not managed for field `app` on command `account_restart`"));
    }
    auto restarted = state.app->restart();
    if (!restarted) return answer_as_given(std::move(restarted.error()));
    return Null{};
}

BodyResult<AnswerText> app_release_check(const NoArgs&, AppState& state) {
    auto answer = check_release(state.accounts);
    if (!answer) return answer_as_given(std::move(answer.error()));
    return AnswerText{payload::write_json(*answer)};
}

BodyResult<Null> app_release_open(const UrlArgs& args, AppState& state) {
    auto opened = open_release_download(state.accounts, args.url);
    if (!opened) return answer_as_given(std::move(opened.error()));
    return Null{};
}

BodyResult<Null> account_authenticate(LoginArgs& args, AppState& state) {
    auto done = authenticate_account(state.accounts, args.login);
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

BodyResult<Null> account_change_password(PasswordChangeArgs& args, AppState& state) {
    auto done = change_account_password(state.accounts, args.change);
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

BodyResult<Null> account_logout(const NoArgs&, AppState& state) {
    auto done = logout_account(state.accounts);
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

}  // namespace commands
