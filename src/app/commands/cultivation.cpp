#include "app/commands/cultivation.h"

#include "store/cultivation/cultivation_snapshot.h"
#include "store/json_values.h"

namespace commands {

BodyResult<AnswerText> cultivation_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto snapshot = cultivation_snapshot_store(*database);
    if (!snapshot) return answer_as_given(std::move(snapshot.error()));
    return AnswerText{compact_json(*snapshot)};
}

}  // namespace commands
