#pragma once
// A task that receives children becomes a summary task: its progress is its children's.
#include <string_view>

#include "store/database.h"
#include "store/store_error.h"

// Turns every plan item of the task into a summary item (removed and converted ones included),
// drops its project schedule row and raises its version. The task's plan value stays as it was.
StoreResult<void> convert_to_summary_task(Connection& connection, std::string_view owner_id,
                                          std::string_view task_id);
