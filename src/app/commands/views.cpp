/*
 * Links the view catalogue, the saved-view write and the search to the store. Only the write
 * passes an operation_id to the open; the search hands over the page's query as received and
 * returns the store's result.
 */
#include "app/commands/views.h"

#include "store/views/view_command.h"

namespace commands {

BodyResult<ViewCatalog> view_snapshot(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return list_view_catalog(*database);
}

BodyResult<Null> view_command(const CommandArg<ViewCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(run_view_command(*database, args.command));
    return Null{};
}

BodyResult<ViewQueryResult> view_query(const ViewQueryArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return query_view(*database, args.query);
}

}  // namespace commands
