#include "app/commands/accounts.h"

#include "accounts/account_state.h"
#include "app/app_state.h"
#include "payload/json_writer.h"

namespace commands {

BodyResult<AnswerText> account_status(const NoArgs&, AppState& state) {
    return AnswerText{payload::write_json(account_status_json(state.accounts.active))};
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

}  // namespace commands
