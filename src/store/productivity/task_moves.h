#pragma once
// The "move" and "reorder" actions of `productivity_command`: a task with its live subtree into
// another project, under another parent or into another section, and the order of one
// top-level task's subtasks.
#include <string_view>

#include "store/productivity/productivity_payloads.h"
#include "store/store_error.h"

class Connection;

// Moves the task and its live subtree after the client's preview still holds (its whole task
// list, the task's version, the number of tasks it showed). Every moved task takes the target
// project and section (the new parent's section when a parent is named) and a new version; the
// task takes the new parent, the others keep theirs; ranks stay. A task that takes part in a
// predecessor link never changes project.
StoreResult<void> move_task(Connection& connection, std::string_view owner_id,
                            const ProductivityMove& move);

// Ranks the live, not cancelled subtasks of a live top-level task in the given order from 0,
// each with a new version; the list must name exactly those subtasks. Cancelled ones keep their
// ranks.
StoreResult<void> reorder_subtasks(Connection& connection, std::string_view owner_id,
                                   const ProductivityReorder& reorder);
