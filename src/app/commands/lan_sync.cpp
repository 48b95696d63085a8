/*
 * Answers the page's sync status and carries out its requests on capture conflicts and capture
 * text. The status comes from shared runtime memory under a lock; the other bodies open the
 * workspace and call the store. Store failures go back through answer_as_given, which makes
 * map_command_error return their text before it looks at the row's policy.
 */
#include "app/commands/lan_sync.h"

#include <mutex>
#include <shared_mutex>

#include "app/app_state.h"
#include "store/json_values.h"
#include "store/lan/capture_sync.h"
#include "store/lan/sync_rows.h"

namespace commands {

BodyResult<AnswerText> lan_sync_status(const NoArgs&, AppState& state) {
    nlohmann::json status;
    {
        // The inner block limits the shared lock to the copy; turning the JSON into text happens
        // after release, so a writer of the status waits no longer than needed.
        std::shared_lock read(state.runtime.lock);
        status = state.runtime.status;
    }
    return AnswerText{compact_json(status)};
}

BodyResult<AnswerText> lan_sync_conflicts(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto rows = list_capture_conflicts(*database);
    if (!rows) return answer_as_given(std::move(rows.error()));
    return AnswerText{compact_json(nlohmann::json(capture_conflict_json(std::move(*rows))))};
}

BodyResult<Null> lan_sync_resolve(const LanSyncResolveArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.operation_id));
    // The decision's fields are filled by position, so a change to the member order of
    // CaptureConflictDecision has to be followed here.
    auto done = resolve_capture_conflict(
        *database, CaptureConflictDecision{args.operation_id, args.id, args.remote_version,
                                           args.local_text, args.keep_copy});
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

BodyResult<Null> lan_capture_edit(const LanCaptureEditArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.operation_id));
    auto done = edit_capture_raw_text(
        *database,
        CaptureTextEdit{args.operation_id, args.id, args.expected_version, args.raw_text});
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

}  // namespace commands
