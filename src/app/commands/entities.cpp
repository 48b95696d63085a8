#include "app/commands/entities.h"

#include "app/app_state.h"
#include "store/entities/entity_changes.h"
#include "store/entities/entity_edit.h"
#include "store/entities/entity_export.h"
#include "store/entities/entity_resolution.h"
#include "store/json_values.h"

namespace commands {

BodyResult<std::vector<Entity>> lan_entity_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto entities = read_lan_entity_snapshot(*database);
    if (!entities) return answer_as_given(std::move(entities.error()));
    return std::move(*entities);
}

BodyResult<AnswerText> lan_entity_conflicts(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    auto conflicts = read_entity_conflicts(*database);
    if (!conflicts) return answer_as_given(std::move(conflicts.error()));
    return AnswerText{std::move(*conflicts)};
}

BodyResult<Null> lan_entity_resolve(const LanEntityResolveArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.operation_id));
    auto done = resolve_entity_conflict(
        *database, EntityConflictDecision{args.operation_id, args.resolution_id, args.decision,
                                          args.token, args.merged});
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

BodyResult<Null> lan_entity_edit(const LanEntityEditArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.operation_id));
    auto done = edit_lan_entity(*database, args.operation_id, args.entity, args.expected);
    if (!done) return answer_as_given(std::move(done.error()));
    return Null{};
}

}  // namespace commands
