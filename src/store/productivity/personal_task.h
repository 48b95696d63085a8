#pragma once
// The "task" action of `productivity_command`: creates a personal task or saves all of its
// properties at once (title, notes, project, plan, deadline, follow-up, priority, waiting
// details, labels). A create may also put the task under a parent and on the day list of its
// planned date.
#include <string_view>

#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;

// Runs inside the operation's transaction; any failure leaves the writes to be rolled back.
// `occurred_at` is the creation time of a new task and of its plan item.
StoreResult<void> save_personal_task(Connection& connection, std::string_view owner_id,
                                     std::string_view occurred_at, const ProductivityTask& task);
