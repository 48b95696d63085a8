#pragma once
// Rearranging one day's plan: focus, focus rank, estimate, part of the day and rank of task
// items (each guarded by its task's version) and habit placements (guarded by the placement's
// version), all or nothing, exactly once per operation id.
#include "store/store_error.h"

struct OpenDatabase;
struct PlanCommand;

StoreResult<void> update_day_plan(OpenDatabase& database, const PlanCommand& command);
