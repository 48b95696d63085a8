#include "app/commands/cultivation.h"

#include "store/cultivation/cultivation_command.h"
#include "store/cultivation/cultivation_snapshot.h"
#include "store/json_values.h"

namespace commands {

namespace {

constexpr const char* kRetrySentence = "保存未确认，请重试同一操作。";

// A database failure (its text names the database, a constraint failure also says
// "constraint") is answered with the retry sentence; every other text is already the answer.
bool is_storage_text(const std::string& text) {
    return text.find("constraint") != std::string::npos ||
           text.find("database") != std::string::npos;
}

}  // namespace

BodyResult<AnswerText> cultivation_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto snapshot = cultivation_snapshot_store(*database);
    if (!snapshot) return answer_as_given(std::move(snapshot.error()));
    return AnswerText{compact_json(*snapshot)};
}

BodyResult<Null> cultivation_command(const CommandArg<CultivationCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    auto done = run_cultivation_command(*database, args.command);
    if (!done) {
        if (is_storage_text(done.error().text()))
            return answer_as_given(std::string(kRetrySentence));
        return answer_as_given(std::move(done.error()));
    }
    return Null{};
}

}  // namespace commands
