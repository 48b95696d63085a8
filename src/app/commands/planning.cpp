/*
 * Connects the day plan and inbox commands to their store operations. The bodies first open the
 * workspace, and TRY ends them there on failure, so no store call runs without a database. Bodies
 * whose command carries an operation_id pass it to the open; the reads and the daily preparation
 * open without one. Some writes return the changed item, the others answer Null once the store has
 * succeeded. Failures travel up as values, to be turned into page text by the row's policy.
 */
#include "app/commands/planning.h"

#include "store/inbox/scheduling.h"
#include "store/planning/capture.h"
#include "store/planning/completion.h"
#include "store/planning/plan_update.h"
#include "store/productivity/day_start.h"

namespace commands {

BodyResult<PlanItemView> capture_task(const CommandArg<CaptureCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    return capture_task_on_its_day(*database, args.command);
}

// Takes the same CaptureCommand as capture_task and differs only in the store function it calls,
// so a change to that payload affects both.
BodyResult<PlanItemView> capture_task_on_date(const CommandArg<CaptureCommand>& args,
                                              AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    return capture_task_on_any_date(*database, args.command);
}

BodyResult<AnswerText> list_day(const DateArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    // The store already delivers the day as text, so it is wrapped as it stands, with no further
    // JSON step.
    return AnswerText{TRY(list_day_text(*database, args.date))};
}

BodyResult<Null> update_plan(const CommandArg<PlanCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(update_day_plan(*database, args.command));
    return Null{};
}

BodyResult<Null> set_capacity(const CommandArg<CapacityCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(set_day_capacity(*database, args.command));
    return Null{};
}

BodyResult<CapacitySummary> day_load(const DateArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return read_day_load(*database, args.date);
}

BodyResult<Null> capture_inbox(const CommandArg<InboxCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(capture_inbox_task(*database, args.command));
    return Null{};
}

BodyResult<std::vector<InboxTaskRow>> list_inbox(const NoArgs&, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    return list_inbox_tasks(*database);
}

BodyResult<Null> schedule_task(const CommandArg<ScheduleCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(schedule_task_step(*database, args.command));
    return Null{};
}

// Shares ScheduleCommand with schedule_task, but runs its own store step.
BodyResult<Null> accept_suggestion(const CommandArg<ScheduleCommand>& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    TRY(accept_suggestion_step(*database, args.command));
    return Null{};
}

// Stores the device zone for a workspace without one, then rolls the plan over onto today.
// The two steps are separate jobs, each logged under its own stage: a failed rollover keeps a
// zone that was just stored.
BodyResult<Null> prepare_daily_tasks(const TimeZoneArgs& args, AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state));
    // Without a zone in the arguments nothing is stored and the rollover still runs.
    if (args.time_zone) {
        if (auto stored = store_default_workspace_zone(*database, *args.time_zone); !stored) {
            // Returning here means a failed zone write also stops the rollover for this call. The
            // stage named here takes the place of the row's own stage when the failure is logged.
            return failed_at("workspace-default-zone", std::move(stored.error()));
        }
    }
    // Runs after the zone step, so a zone stored by this call is already in place when the
    // rollover starts.
    if (auto rolled = run_daily_rollover(*database); !rolled) {
        return failed_at("daily-rollover", std::move(rolled.error()));
    }
    return Null{};
}

BodyResult<PlanItemView> change_completion(const CommandArg<CompletionCommand>& args,
                                           AppState& state) {
    OpenDatabase* database = TRY(open_workspace(state, args.command.operation_id));
    // Returns the item the store hands back instead of Null, so the page gets its view in the same
    // answer.
    return change_task_completion(*database, args.command);
}

}  // namespace commands
