#pragma once
// The bodies of the day plan and the inbox: each opens the workspace database and runs one store
// operation; the rows' policies answer their failures.
#include <vector>

#include "app/command_row.h"
#include "app/commands/arguments.h"
#include "store/inbox/inbox.h"
#include "store/inbox/inbox_payloads.h"
#include "store/planning/capacity.h"
#include "store/planning/day_rows.h"
#include "store/planning/planning_payloads.h"

// The bodies are named as their commands.
namespace commands {

BodyResult<PlanItemView> capture_task(const CommandArg<CaptureCommand>& args, AppState& state);
BodyResult<PlanItemView> capture_task_on_date(const CommandArg<CaptureCommand>& args,
                                              AppState& state);
BodyResult<AnswerText> list_day(const DateArgs& args, AppState& state);
BodyResult<Null> update_plan(const CommandArg<PlanCommand>& args, AppState& state);
BodyResult<Null> set_capacity(const CommandArg<CapacityCommand>& args, AppState& state);
BodyResult<CapacitySummary> day_load(const DateArgs& args, AppState& state);
BodyResult<Null> capture_inbox(const CommandArg<InboxCommand>& args, AppState& state);
BodyResult<std::vector<InboxTaskRow>> list_inbox(const NoArgs& args, AppState& state);
BodyResult<Null> schedule_task(const CommandArg<ScheduleCommand>& args, AppState& state);
BodyResult<Null> accept_suggestion(const CommandArg<ScheduleCommand>& args, AppState& state);
BodyResult<Null> prepare_daily_tasks(const TimeZoneArgs& args, AppState& state);
BodyResult<PlanItemView> change_completion(const CommandArg<CompletionCommand>& args,
                                           AppState& state);

}  // namespace commands
